/*
 * Gets a type's config list, or null when its row has no such operation.
 */
#include "storage/internal/vspace_table.h"

extern "C" void *VSpaceOpConfigGet(int type)
{
    const VSPACE_IMPL *row = VSpaceImplFind(type);
    return row != nullptr && row->configGet != nullptr ? row->configGet() : nullptr;
}
