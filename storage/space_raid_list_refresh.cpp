#include "zelk_space.h"

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

extern "C" RAID_INFO_LIST *SpaceRaidListRefresh(const RAID_INFO_LIST *pList)
{
    RAID_INFO_LIST *fresh = nullptr;
    for (; pList != nullptr; pList = pList->next) {
        const RAID_INFO *stored = pList->pRaid;
        if (stored == nullptr)
            continue;
        RAID_INFO *raid = nullptr;
        // An array that is not running (or cannot be read) is left out.
        if (ZELKRaidInfoGet(stored->szDevPath, &raid) != 1 || raid == nullptr)
            continue;
        // The kernel does not tell the UUID the map recorded for the array.
        ylib::disk::FormatInto(raid->szUUID, sizeof raid->szUUID, "%s", stored->szUUID);
        if (ZELKRaidListPush(&fresh, raid) != 0) {
            YLOG_ERR("Failed to alloc for RAID '%s'", stored->szDevPath);
            ZELKRaidInfoFree(raid);
        }
    }
    return fresh;
}
