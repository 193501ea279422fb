/*
 * Counts the members whose status shares at least one bit with mask, so a mask of 0 counts none.
 */
#include "zelk_raid.h"

#include "core/internal/log.h"

extern "C" int ZELKRaidDiskCount(const RAID_DISK *pMembers, int mask)
{
    if (pMembers == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    int count = 0;
    for (const RAID_DISK *d = pMembers; d != nullptr; d = d->next)
        if ((d->status & mask) != 0)
            ++count;
    return count;
}
