/*
 * Gets the block of a space from its own disk, or else from the first RAID in its list whose
 * lookup returns 1. Other RAID results are passed over, and 0 means that none gave a block.
 */
#include "zelk_space.h"

#include "core/internal/log.h"

extern "C" int ZELKSpaceBlockGet(const SPACE_INFO *pSpace, ZELK_BLOCK *pBlock)
{
    if (pSpace == nullptr || pBlock == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    if (pSpace->devKind == ZELK_SPACE_DEV_DISK)
        return ZELKSpaceDiskBlockGet(pSpace->szPath, pBlock);
    for (const RAID_INFO_LIST *node = pSpace->pRaidList; node != nullptr; node = node->next) {
        if (node->pRaid != nullptr && ZELKSpaceRaidBlockGet(node->pRaid, pBlock) == 1)
            return 1;
    }
    return 0;
}
