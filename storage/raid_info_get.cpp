/*
 * Passes the call on to RaidInfoRead and drops the unknown-level flag it reports.
 */
#include "zelk_raid.h"

#include "storage/internal/raid_md.h"

extern "C" int ZELKRaidInfoGet(const char *szPath, RAID_INFO **ppRaid)
{
    bool unknownLevel = false;
    return ylib::raid::RaidInfoRead(szPath, ppRaid, &unknownLevel);
}
