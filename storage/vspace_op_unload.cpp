/*
 * Unloads a layer through UnloadOrDelete, shared with VSpaceOpDelete; the leading false selects
 * unloading.
 */
#include "storage/internal/vspace_table.h"

extern "C" int VSpaceOpUnload(int type, const char *szLayerPath, SPACE_INFO *pSpace,
                              PYLIBSZHASH *ppHash, char *szOut, int cbOut)
{
    return ylib::vspace::UnloadOrDelete(false, type, szLayerPath, pSpace, ppHash, szOut, cbOut);
}
