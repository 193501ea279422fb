/*
 * Turns the text of an array's level, such as "raid5+spare", into a level bit and a spare flag. An
 * unknown level is logged but still returns 0, with *pLevelBit set to 0, so callers must check the
 * bit.
 */
#include "zelk_space.h"

#include <cstring>

#include "core/internal/log.h"

namespace {
struct MapLevelPrefix {
    const char *prefix;
    int bit;
};
// "raid10" before "raid1", which is its prefix.
constexpr MapLevelPrefix kMapLevelPrefixes[] = {
    {"raid6", ZELK_RAID_LEVEL_6},   {"raid5", ZELK_RAID_LEVEL_5}, {"raid10", ZELK_RAID_LEVEL_10},
    {"raid1", ZELK_RAID_LEVEL_1},   {"raid0", ZELK_RAID_LEVEL_0}, {"linear", ZELK_RAID_LEVEL_LINEAR},
};
}  // namespace

extern "C" int SpaceRaidLevelParse(const char *szLevel, int *pLevelBit, int *pSpare)
{
    if (szLevel == nullptr || pLevelBit == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Optional, and set before the level is matched, so the flag is filled for an unknown level
    // too.
    if (pSpare != nullptr)
        *pSpare = std::strstr(szLevel, "+spare") != nullptr ? 1 : 0;
    for (const MapLevelPrefix &level : kMapLevelPrefixes) {
        // Only the prefix is compared, so a suffix does no harm: "raid10+spare" fails on "raid6"
        // and "raid5", then matches the six characters of "raid10".
        if (std::strncmp(szLevel, level.prefix, std::strlen(level.prefix)) == 0) {
            *pLevelBit = level.bit;
            return 0;
        }
    }
    YLOG_ERR("bad parameters: raid_level='%s'", szLevel);
    *pLevelBit = 0;
    return 0;
}
