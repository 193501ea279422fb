/*
 * Frees the block that UPDTMapFile got from malloc; null is allowed, since free ignores it.
 */
#include <cstdlib>

#include "updt_steps.h"

extern "C" void UPDTUnmapFile(void *pData)
{
    free(pData);
}
