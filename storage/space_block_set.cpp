/*
 * Writes one block to the disks of a space, collected first into a list that the disk-level set
 * receives in a single call. The list is released on return; pBlock is only read and stays the
 * caller's.
 */
#include "zelk_space.h"

#include "core/internal/log.h"
#include "storage/internal/space_block_io.h"

extern "C" int ZELKSpaceBlockSet(const SPACE_INFO *pSpace, const ZELK_BLOCK *pBlock)
{
    if (pSpace == nullptr || pBlock == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    const ylib::SzListPtr disks = ylib::space_block::SpaceDisksCollect(*pSpace);
    if (!disks)
        return -1;
    if (ZELKSpaceDiskBlockSet(disks.get(), pBlock) != 0) {
        YLOG_ERR("Failed to set disk block of space '%s'", pSpace->szPath);
        return -1;
    }
    return 0;
}
