/*
 * Writes an array's level as the text SpaceRaidLevelParse reads back, with "+spare" added when the
 * array has at least one spare disk.
 */
#include "zelk_space.h"

#include <cstdio>

#include "core/internal/log.h"

extern "C" int SpaceRaidLevelText(const RAID_INFO *pRaid, char *szBuf, int cbBuf)
{
    if (pRaid == nullptr || szBuf == nullptr || cbBuf <= 0) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const bool hasSpare = pRaid->pMembers != nullptr &&
                          ZELKRaidDiskCount(pRaid->pMembers, ZELK_RAID_DISK_SPARE) > 0;
    const char *spare = hasSpare ? "+spare" : "";
    const char *format = nullptr;
    switch (pRaid->levelBit) {
    case ZELK_RAID_LEVEL_0:
        format = "raid0%s";
        break;
    case ZELK_RAID_LEVEL_1:
        format = "raid1%s";
        break;
    case ZELK_RAID_LEVEL_5:
        format = "raid5%s";
        break;
    case ZELK_RAID_LEVEL_6:
        format = "raid6%s";
        break;
    case ZELK_RAID_LEVEL_10:
        format = "raid10%s";
        break;
    case ZELK_RAID_LEVEL_LINEAR:
        format = "linear%s";
        break;
    // An unknown level gives an empty text and success, whether or not there are spares.
    default:
        szBuf[0] = '\0';
        return 0;
    }
    const int n = std::snprintf(szBuf, static_cast<std::size_t>(cbBuf), format, spare);
    // A cut text could read as another level, so it is cleared instead: "raid10+spare" has 12
    // characters and needs cbBuf 13, while with 12 snprintf returns 12 and the call fails.
    if (n < 0 || n >= cbBuf) {
        szBuf[0] = '\0';
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    return 0;
}
