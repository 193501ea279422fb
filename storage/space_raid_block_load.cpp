/*
 * Fills the block that describes an array, in one of two ways chosen by the number in its md
 * device name. Up to and including ZELK_SPACE_HIGH_RAID_BASE it is read from a member disk; above
 * that SpaceHighRaidBlockMake makes it.
 */
#include "zelk_space.h"

#include <cstdio>

#include "core/internal/log.h"

extern "C" int SpaceRaidBlockLoad(LVM_VG_SB_LIST *pGroups, const RAID_INFO *pRaid,
                                  ZELK_BLOCK *pBlock)
{
    if (pRaid == nullptr || pBlock == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // SpaceRaidSpacesGet uses one block for all its arrays, so what the previous array left must
    // be cleared first.
    SpaceBlockReset(pBlock);
    int md = -1;
    if (std::sscanf(pRaid->szDevPath, "/dev/md%d", &md) != 1 || md < 0) {
        YLOG_ERR("Failed to get mdId: %s", pRaid->szDevPath);
        return -1;
    }
    if (md <= ZELK_SPACE_HIGH_RAID_BASE) {
        const int found = ZELKSpaceRaidBlockGet(pRaid, pBlock);
        // A 0, meaning that no member gave a block, is a failure here as much as -1.
        if (found != 1) {
            YLOG_ERR("Failed to get ZELK-block of '%s', ret=%d", pRaid->szDevPath, found);
            YLOG_ERR("Failed to get zelk block: %s", pRaid->szDevPath);
            return -1;
        }
        return 0;
    }
    if (SpaceHighRaidBlockMake(md, pGroups, pRaid, pBlock) != 0) {
        YLOG_ERR("Failed to get zelk block: %s", pRaid->szDevPath);
        return -1;
    }
    return 0;
}
