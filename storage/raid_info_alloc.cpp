/*
 * Hands out one zeroed RAID_INFO with no members, to be released with ZELKRaidInfoFree.
 */
#include "zelk_raid.h"

#include <cstdlib>

#include "core/internal/log.h"

extern "C" RAID_INFO *ZELKRaidInfoAlloc(void)
{
    auto *raid = static_cast<RAID_INFO *>(std::calloc(1, sizeof(RAID_INFO)));
    if (raid == nullptr)
        YLOG_ERR("Failed to alloc node name, errno=%m");
    return raid;
}
