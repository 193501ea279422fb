/*
 * Gets an array's UUID from the superblock of the first disk in its member list, as RAID_INFO only
 * supplies the members here. Returns 1 with the text in szBuf, 0 when ZELKRaidInfoGet reports 0,
 * and -1 on an error.
 */
#include "zelk_raid.h"

#include <cstdio>

#include "core/internal/log.h"

extern "C" int ZELKRaidUUIDGet(const char *szMdPath, char *szBuf, int cbBuf)
{
    if (szMdPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    RAID_INFO *raid = nullptr;
    const int got = ZELKRaidInfoGet(szMdPath, &raid);
    if (got < 0) {
        YLOG_ERR("Failed to get RAID info [%s], ret = %d", szMdPath, got);
        return -1;
    }
    if (got == 0)
        return 0;
    int result = -1;
    if (raid->pMembers == nullptr) {
        YLIB_SET_ERR(0x6100);
    } else {
        RAID_SUPERBLOCK sb {};
        const int read = ZELKRaidSuperblockGet(raid->pMembers->szDevPath, &sb);
        if (read <= 0) {
            YLOG_ERR("Disk [%s] in RAID [%s] has no RAID superblock, ret=%d",
                     raid->pMembers->szDevPath, szMdPath, read);
        } else {
            // A UUID longer than cbBuf - 1 characters is cut, still with its NUL.
            std::snprintf(szBuf, static_cast<std::size_t>(cbBuf), "%s", sb.szUUID);
            result = 1;
        }
    }
    // Both outcomes meet here so that the record is freed once.
    ZELKRaidInfoFree(raid);
    return result;
}
