/*
 * Frees the member list first, while the record still holds its pointer.
 */
#include "zelk_raid.h"

#include <cstdlib>

extern "C" void ZELKRaidInfoFree(RAID_INFO *pRaid)
{
    if (pRaid == nullptr)
        return;
    RaidDiskListFree(pRaid->pMembers);
    std::free(pRaid);
}
