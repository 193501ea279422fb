/*
 * Frees a whole member list, taking next before each node goes.
 */
#include "zelk_raid.h"

#include <cstdlib>

extern "C" void RaidDiskListFree(RAID_DISK *pHead)
{
    while (pHead != nullptr) {
        RAID_DISK *next = pHead->next;
        std::free(pHead);
        pHead = next;
    }
}
