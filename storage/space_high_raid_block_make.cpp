/*
 * Fills one block record for a RAID array: the array's UUID joins the block's list, then the LVM
 * superblocks are searched for a group that has the array's device as a member. A group supplies
 * the path, UUID, volume number and member count; without one, the reference comes from the md
 * number alone.
 */
#include "zelk_space.h"

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

extern "C" int SpaceHighRaidBlockMake(int mdNum, LVM_VG_SB_LIST *pGroups, const RAID_INFO *pRaid,
                                      ZELK_BLOCK *pBlock)
{
    if (pRaid == nullptr || pBlock == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    pBlock->type = ZELK_SPACE_TYPE_VOLUME;
    // The UUID goes in first, so a failure further down returns -1 with the type and UUID already
    // set.
    if (YLIBCSzListPush(&pBlock->pRaidUUIDList, pRaid->szUUID) < 0) {
        YLOG_ERR("Failed to push UUID of '%s'", pRaid->szDevPath);
        return -1;
    }
    const LVM_VG_SB_FILTER byMember{nullptr, pRaid->szDevPath};
    LVM_VG_SB *group = nullptr;
    if (ZELKLvmVGSbListSearch(pGroups, &byMember, &group) < 0) {
        YLOG_ERR("Failed to search LVM sb of '%s'", pRaid->szDevPath);
        return -1;
    }
    if (group == nullptr) {
        pBlock->hasVG = 0;
        // The number counts from the base: an md number of base plus 2 gives "/volumeX2".
        ylib::disk::FormatInto(pBlock->szReference, sizeof pBlock->szReference, "/volumeX%d",
                               mdNum - ZELK_SPACE_HIGH_RAID_BASE);
        return 0;
    }
    LVM_PATH_INFO parsed{};
    // The path must name a group alone; one that also names a logical volume is refused.
    if (ZELKLvmPathParse(group->szVGPath, &parsed) != 0 || parsed.szLVName[0] != '\0') {
        YLOG_ERR("bad vg path: '%s'", group->szVGPath);
        return -1;
    }
    pBlock->hasVG = 1;
    ylib::disk::FormatInto(pBlock->szVGPath, sizeof pBlock->szVGPath, "%s", group->szVGPath);
    ylib::disk::FormatInto(pBlock->szVGUUID, sizeof pBlock->szVGUUID, "%s", group->szVGUUID);
    pBlock->designedPVCount = group->pPVList != nullptr ? group->pPVList->nItem : 0;
    ylib::disk::FormatInto(pBlock->szReference, sizeof pBlock->szReference, "/volume%d",
                           parsed.vgNum);
    return 0;
}
