/*
 * Finds the member whose path equals szPath once both have gone through
 * ZELKDiskPartitionNumRemove. Returns 1, 0 for no match, or -1 when szPath is null or can't be
 * converted.
 */
#include "zelk_raid.h"

#include <cstring>

#include "core/internal/log.h"
#include "zelk_disk.h"

extern "C" int ZELKRaidDiskListSearch(RAID_DISK *pHead, const char *szPath, RAID_DISK **ppDisk)
{
    if (szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char wanted[64];
    if (ZELKDiskPartitionNumRemove(szPath, wanted, sizeof wanted) != 0)
        return -1;
    for (RAID_DISK *d = pHead; d != nullptr; d = d->next) {
        char disk[64];
        if (ZELKDiskPartitionNumRemove(d->szDevPath, disk, sizeof disk) != 0)
            continue;
        // The disk handed out still belongs to the list.
        if (std::strcmp(disk, wanted) == 0) {
            if (ppDisk != nullptr)
                *ppDisk = d;
            return 1;
        }
    }
    return 0;
}
