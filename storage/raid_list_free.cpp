/*
 * Frees the nodes along with the records they hold, so no pRaid may be freed separately.
 */
#include "zelk_raid.h"

#include <cstdlib>

extern "C" void ZELKRaidListFree(RAID_INFO_LIST *pList)
{
    while (pList != nullptr) {
        RAID_INFO_LIST *next = pList->next;
        ZELKRaidInfoFree(pList->pRaid);
        std::free(pList);
        pList = next;
    }
}
