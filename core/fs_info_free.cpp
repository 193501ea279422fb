/*
 * Frees one record; its paths are arrays inside the same block, so nothing else needs freeing.
 */
#include "ylib_fs.h"

#include <cstdlib>

extern "C" void FSInfoFree(FS_INFO *pFSInfo)
{
    free(pFSInfo);
}
