/*
 * Closes a library handle by wrapping it in a temporary RuntimeLibrary.
 */
#include "core/internal/runtime_library.h"
#include "zelk_vspace.h"

extern "C" void VSpaceDlClose(void *pHandle)
{
    ylib::RuntimeLibrary(pHandle).Close();
}
