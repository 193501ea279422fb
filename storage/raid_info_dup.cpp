/*
 * Copies a RAID_INFO together with its member list, so that the copy can be freed apart from the
 * source.
 */
#include "zelk_raid.h"

#include <cstdlib>

#include "core/internal/log.h"

extern "C" RAID_INFO *ZELKRaidInfoDup(const RAID_INFO *pRaid)
{
    if (pRaid == nullptr)
        return nullptr;
    auto *copy = static_cast<RAID_INFO *>(std::calloc(1, sizeof(RAID_INFO)));
    if (copy == nullptr) {
        YLOG_ERR("failed to alloc, errno=%m");
        return nullptr;
    }
    *copy = *pRaid;
    // The struct copy brought the source's list pointer along. It must go before the loop, or the
    // cleanup after a failed calloc would free the source's members.
    copy->pMembers = nullptr;
    for (const RAID_DISK *d = pRaid->pMembers; d != nullptr; d = d->next) {
        auto *member = static_cast<RAID_DISK *>(std::calloc(1, sizeof(RAID_DISK)));
        if (member == nullptr) {
            YLOG_ERR("failed to alloc, errno=%m");
            ZELKRaidInfoFree(copy);
            return nullptr;
        }
        *member = *d;
        // Head insertion reverses the order: members A, B become B, A.
        member->next = copy->pMembers;
        copy->pMembers = member;
    }
    return copy;
}
