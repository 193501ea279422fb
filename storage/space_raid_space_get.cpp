#include "zelk_space.h"

#include <cstdio>

#include "core/internal/log.h"
#include "storage/internal/raid_md.h"
#include "storage/internal/space_owners.h"

extern "C" int SpaceRaidSpaceGet(RAID_INFO *pRaid, LVM_VG_SB_LIST *pGroups, ZELK_BLOCK *pBlock,
                                 SPACE_INFO *pList, SPACE_INFO **ppOut)
{
    if (pRaid == nullptr || pBlock == nullptr || ppOut == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *ppOut = nullptr;
    // The UUID from the first member's super block. An mdadm that did not
    // end well says nothing of the array: the rebuild stops rather than
    // take it for an array without one.
    RAID_SUPERBLOCK sb {};
    bool toolFailed = false;
    const int read =
        pRaid->pMembers != nullptr
            ? ylib::raid::RaidSuperblockRead(pRaid->pMembers->szDevPath, &sb, &toolFailed)
            : 0;
    if (toolFailed) {
        YLOG_ERR("Failed to read the super block of RAID '%s'", pRaid->szDevPath);
        return -2;
    }
    if (read <= 0) {
        YLOG_ERR("Failed to get UUID of RAID '%s'", pRaid->szDevPath);
        return -1;
    }
    std::snprintf(pRaid->szUUID, sizeof pRaid->szUUID, "%s", sb.szUUID);
    if (SpaceRaidBlockLoad(pGroups, pRaid, pBlock) != 0)
        return -1;

    LVM_VG_SB *group = nullptr;
    if (pBlock->hasVG) {
        // Another array of the same group is already a space: this one joins it.
        SPACE_FILTER byGroup{};
        byGroup.szVGUUID = pBlock->szVGUUID;
        SPACE_INFO *joined = nullptr;
        if (ZELKSpaceInfoSearch(pList, &byGroup, &joined) == 1) {
            return ylib::space::RaidCopyPush(&joined->pRaidList, *pRaid) ? 0 : -1;
        }
        const LVM_VG_SB_FILTER byUUID{pBlock->szVGUUID, nullptr};
        if (ZELKLvmVGSbListSearch(pGroups, &byUUID, &group) < 0)
            return -1;
        // The group is not active: the space the map knows is kept, when
        // it knows one; else the block alone tells of a crashed group.
        if (group == nullptr) {
            const int old = SpaceOldSpaceGet(pRaid, pList, ppOut);
            if (old != 0)
                return old;
        }
    }
    ylib::space::SpaceListPtr space(ZELKSpaceInfoAlloc());
    if (!space) {
        YLOG_ERR("Failed to alloc space file obj");
        return -1;
    }
    if (SpaceFromBlock(group, pBlock, pRaid, space.get()) != 0)
        return -1;
    *ppOut = space.release();
    return 1;
}
