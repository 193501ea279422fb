#include "zelk_raid.h"

#include "core/internal/log.h"

extern "C" int ZELKRaidRemove(const RAID_INFO *pRaid)
{
    if (pRaid == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    // The UUID is read while the array still runs: once stopped, nothing
    // tells which partitions were its members.
    char uuid[64] = "";
    if (ZELKRaidUUIDGet(pRaid->szDevPath, uuid, sizeof uuid) != 1)
        uuid[0] = '\0';
    if (ZELKRaidStop(pRaid->szDevPath) != 0)
        return -1;
    if (uuid[0] != '\0') {
        YLOG_ERR("[Info] clean RAID superblock of %s", pRaid->szDevPath);
        ZELKRaidCleanSuperblock(pRaid, uuid);
    }
    return 0;
}
