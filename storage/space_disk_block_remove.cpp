/*
 * Wipes the metadata block from the listed disks by writing an empty one through
 * ZELKSpaceDiskBlockSet, so that function's rules on skipped entries and on stopping at the first
 * failed disk hold here too.
 */
#include "zelk_space.h"

#include <memory>

#include "core/internal/log.h"

extern "C" int ZELKSpaceDiskBlockRemove(const YLIBSZLIST *pDisks)
{
    if (pDisks == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    // A removed block is an empty record: no magic, every field zero.
    const std::unique_ptr<ZELK_BLOCK, decltype(&ZELKSpaceBlockFree)> empty(ZELKSpaceBlockAlloc(),
                                                                           &ZELKSpaceBlockFree);
    if (!empty) {
        YLOG_ERR("Failed to alloc zelk block");
        return -1;
    }
    if (ZELKSpaceDiskBlockSet(pDisks, empty.get()) != 0) {
        YLOG_ERR("Failed to clean zelk block");
        return -1;
    }
    return 0;
}
