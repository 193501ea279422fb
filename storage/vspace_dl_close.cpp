#include <dlfcn.h>

#include "zelk_vspace.h"

extern "C" void VSpaceDlClose(void *pHandle)
{
    if (pHandle != nullptr)
        ::dlclose(pHandle);
}
