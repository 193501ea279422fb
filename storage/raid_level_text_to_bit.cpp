/*
 * Maps a level name to its bit by exact comparison, so "raid10" is not taken for "raid1". A null
 * or unlisted name gives the RAID 5 bit.
 */
#include "zelk_raid.h"

#include <cstring>

extern "C" int RaidLevelTextToBit(const char *szLevel)
{
    static const struct {
        const char *text;
        int bit;
    } levelTexts[] = {
        {"raid5", ZELK_RAID_LEVEL_5},   {"raid1", ZELK_RAID_LEVEL_1},
        {"raid0", ZELK_RAID_LEVEL_0},   {"raid10", ZELK_RAID_LEVEL_10},
        {"raid6", ZELK_RAID_LEVEL_6},   {"linear", ZELK_RAID_LEVEL_LINEAR},
    };
    if (szLevel != nullptr)
        for (const auto &l : levelTexts)
            if (std::strcmp(szLevel, l.text) == 0)
                return l.bit;
    return ZELK_RAID_LEVEL_5;
}
