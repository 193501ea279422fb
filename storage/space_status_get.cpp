/*
 * Sums up a space from its arrays and its volume group into a state, a resync progress and a set
 * of flags. Arrays being rebuilt or waiting for it add to the progress, and a total above zero
 * makes the state a resync. The caller's struct is filled only after all arrays were seen.
 */
#include "zelk_space.h"

#include "core/internal/log.h"

namespace {

// What a resync of the space is, by the level of its first array.
int ResyncTaskOf(const RAID_INFO *first)
{
    switch (first != nullptr ? first->levelBit : 0) {
    case ZELK_RAID_LEVEL_1:
        return 12;
    case ZELK_RAID_LEVEL_5:
    case ZELK_RAID_LEVEL_6:
    case ZELK_RAID_LEVEL_10:
        return 13;
    // A level without a task number gives -1, the same value a space with no resync gets.
    default:
        return -1;
    }
}

} // namespace

extern "C" int SpaceStatusGet(const SPACE_INFO *pSpace, SPACE_STATUS *pStatus)
{
    if (pSpace == nullptr || pStatus == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Bit 1 is a crashed array, 2 a degraded one with no rebuild, 4 a group of status 0; the first
    // two together give 3.
    int flags = 0;
    unsigned long long done = 0, total = 0;
    for (const RAID_INFO_LIST *a = pSpace->pRaidList; a != nullptr; a = a->next) {
        const RAID_INFO *raid = a->pRaid;
        if (raid == nullptr)
            continue;
        // The rebuild counters of a crashed array are left out, so it cannot put the space into
        // resync.
        if (raid->status == ZELK_RAID_STATUS_CRASHED) {
            flags |= 1;
            continue;
        }
        switch (raid->rebuild.state) {
        case ZELK_RAID_REBUILD_RUNNING:
            // One array at 30 of 100 and another waiting with 100 add up to 30 of 200.
            done += raid->rebuild.done;
            total += raid->rebuild.total;
            break;
        case ZELK_RAID_REBUILD_WAITING:
            total += raid->rebuild.total; // nothing of it done yet
            break;
        case ZELK_RAID_REBUILD_NONE:
            if (raid->status == ZELK_RAID_STATUS_DEGRADED)
                flags |= 2;
            break;
        default:
            break;
        }
    }
    if (total != 0) {
        pStatus->state = ZELK_SPACE_STATE_RESYNC;
        // The first array decides, even when a later one is being rebuilt.
        pStatus->buildTask =
            ResyncTaskOf(pSpace->pRaidList != nullptr ? pSpace->pRaidList->pRaid : nullptr);
    } else {
        pStatus->state = ZELK_SPACE_STATE_NORMAL;
        pStatus->buildTask = -1;
    }
    if (pSpace->pVG != nullptr && pSpace->pVG->status == 0)
        flags |= 4;
    pStatus->flags = flags;
    pStatus->done = done;
    pStatus->total = total;
    return 0;
}
