/*
 * Hands out one zeroed RAID_DISK, so next is null and RaidDiskListFree can release it.
 */
#include "zelk_raid.h"

#include <cstdlib>

#include "core/internal/log.h"

extern "C" RAID_DISK *RaidDiskAlloc(void)
{
    auto *disk = static_cast<RAID_DISK *>(std::calloc(1, sizeof(RAID_DISK)));
    if (disk == nullptr)
        YLOG_DEBUG("Failed to alloc disk list, errno = %m");
    return disk;
}
