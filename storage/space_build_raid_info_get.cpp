/*
 * Turns a build record into a RAID description and pushes it onto the caller's list. The level
 * comes from the record, and the disk paths become members marked in-sync or spare. The
 * description is assembled completely before the push, which is the last step. No status is
 * returned, so a caller has to look at the list to learn whether an array was added.
 */
#include "zelk_space.h"

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

extern "C" void SpaceBuildRaidInfoGet(const SPACE_BUILD_INFO *pInfo, RAID_INFO_LIST **ppList)
{
    if (pInfo == nullptr || ppList == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return;
    }
    RAID_INFO *raid = ZELKRaidInfoAlloc();
    if (raid == nullptr) {
        YLOG_ERR("failed to alloc RAID info");
        return;
    }
    raid->levelBit = pInfo->raidLevelBit;
    const YLIBSZLIST *disks = pInfo->pDisks;
    if (disks != nullptr && disks->nItem > 0) {
        // The spare, when asked for, is the last disk: five disks with addSpare set give raidDisks
        // 4 and mark index 4 as the spare.
        const bool spareLast = pInfo->addSpare != 0;
        raid->raidDisks = disks->nItem - (spareLast ? 1 : 0);
        for (int i = 0; i < disks->nItem; ++i) {
            const char *path = YLIBCSzListGet(disks, i);
            RAID_DISK *disk = RaidDiskAlloc();
            if (disk == nullptr) {
                YLOG_ERR("failed to alloc, errno=%m");
                continue;
            }
            if (!ylib::disk::FormatInto(disk->szDevPath, sizeof disk->szDevPath, "%s", path)) {
                YLOG_ERR("Disk path too long: %s", path);
                RaidDiskListFree(disk);
                continue;
            }
            disk->status = (spareLast && i == disks->nItem - 1) ? ZELK_RAID_DISK_SPARE
                                                                : ZELK_RAID_DISK_IN_SYNC;
            // Prepended: the members stand in reverse order of the disk list.
            RaidDiskListPush(&raid->pMembers, disk);
        }
    }
    // Until the push succeeds the description belongs to this function, so a failed push frees it
    // here.
    if (ZELKRaidListPush(ppList, raid) != 0) {
        YLOG_ERR("failed to alloc RAID info");
        ZELKRaidInfoFree(raid);
    }
}
