/*
 * Puts a disk at the head of the list, which owns it from then on.
 */
#include "zelk_raid.h"

#include "core/internal/log.h"

extern "C" void RaidDiskListPush(RAID_DISK **ppHead, RAID_DISK *pDisk)
{
    if (ppHead == nullptr || pDisk == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return;
    }
    pDisk->next = *ppHead;
    *ppHead = pDisk;
}
