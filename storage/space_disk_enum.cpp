/*
 * Collects the whole disks under a space into the caller's list, either the one disk of a plain
 * partition or the disks behind the array members. The list must already exist and its entries are
 * kept, so the returned count includes them.
 */
#include "zelk_space.h"

#include "core/internal/log.h"
#include "zelk_disk.h"

extern "C" int ZELKSpaceDiskEnum(const SPACE_INFO *pSpace, PYLIBSZLIST *ppDisks)
{
    if (pSpace == nullptr || ppDisks == nullptr || *ppDisks == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    YLIBCSzListSort(*ppDisks, YLIB_SZLIST_SORT_CMP);
    if (pSpace->devKind == ZELK_SPACE_DEV_DISK) {
        char disk[32];
        if (ZELKDiskPartitionNumRemove(pSpace->szPath, disk, sizeof disk) != 0 ||
            YLIBCSzListPush(ppDisks, disk) < 0)
            return -1;
        return (*ppDisks)->nItem;
    }
    // Two partitions of one disk (members of two arrays) give that disk once.
    for (const RAID_INFO_LIST *node = pSpace->pRaidList; node != nullptr; node = node->next) {
        if (node->pRaid == nullptr)
            continue;
        for (const RAID_DISK *m = node->pRaid->pMembers; m != nullptr; m = m->next) {
            char disk[sizeof m->szDevPath];
            // A path that cannot be reduced to its disk ends the walk with -1, and disks pushed
            // before it stay in the list.
            if (ZELKDiskPartitionNumRemove(m->szDevPath, disk, sizeof disk) != 0)
                return -1;
            if (YLIBCSzListFind(*ppDisks, disk) < 0 && YLIBCSzListPush(ppDisks, disk) < 0)
                return -1;
        }
    }
    return (*ppDisks)->nItem;
}
