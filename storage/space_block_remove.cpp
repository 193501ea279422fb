/*
 * Removes the block from the disks of a space: they are first collected into one list, which is
 * then handed to the disk-level remove. Without a list nothing is removed and the result is -1.
 */
#include "zelk_space.h"

#include "core/internal/log.h"
#include "storage/internal/space_block_io.h"

extern "C" int ZELKSpaceBlockRemove(const SPACE_INFO *pSpace)
{
    if (pSpace == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    const ylib::SzListPtr disks = ylib::space_block::SpaceDisksCollect(*pSpace);
    if (!disks)
        return -1;
    if (ZELKSpaceDiskBlockRemove(disks.get()) != 0) {
        YLOG_ERR("Failed to remove zelk-block of space '%s'", pSpace->szPath);
        return -1;
    }
    return 0;
}
