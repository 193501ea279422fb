/*
 * Deletes a layer through UnloadOrDelete, shared with VSpaceOpUnload; the leading true selects
 * deletion.
 */
#include "storage/internal/vspace_table.h"

extern "C" int VSpaceOpDelete(int type, const char *szLayerPath, SPACE_INFO *pSpace,
                              PYLIBSZHASH *ppHash, char *szOut, int cbOut)
{
    return ylib::vspace::UnloadOrDelete(true, type, szLayerPath, pSpace, ppHash, szOut, cbOut);
}
