/*
 * Frees a config list with its own type's operation; without one, nothing happens.
 */
#include "storage/internal/vspace_table.h"

extern "C" void VSpaceOpConfigFree(int type, void *pList)
{
    if (pList == nullptr)
        return;
    const VSPACE_IMPL *row = VSpaceImplFind(type);
    if (row != nullptr && row->configFree != nullptr)
        row->configFree(pList);
}
