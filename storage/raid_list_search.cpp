/*
 * Finds the first array in a list that satisfies a filter. ZELKRaidListSearch walks the nodes and
 * leaves the decision to RaidMatchesFilter. The record it hands out still belongs to the list, so
 * it must not be used after ZELKRaidListFree.
 */
#include "zelk_raid.h"

#include <cstring>

#include "core/internal/log.h"
#include "zelk_disk.h"

namespace {

// An array path decides alone, and the other fields are then not looked at. Otherwise the member
// path, partition number and rebuild fields are alternatives: one hit is enough, and a filter with
// none set matches nothing.
bool RaidMatchesFilter(RAID_INFO *raid, const RAID_LIST_FILTER *f, bool *skip)
{
    *skip = false;
    if (f->szPath != nullptr && f->pathKind == ZELK_RAID_FILTER_ARRAY_PATH) {
        if (std::strcmp(raid->szDevPath, f->szPath) != 0) {
            *skip = true;
            return false;
        }
        return true;
    }
    if (f->szPath != nullptr && f->pathKind == ZELK_RAID_FILTER_MEMBER_PATH &&
        ZELKRaidDiskListSearch(raid->pMembers, f->szPath, nullptr) == 1)
        return true;
    // Only the first member's partition number is compared. If there is no member or its path
    // can't be parsed, the answer is no before the rebuild field is reached.
    if (f->pPartNum != nullptr) {
        DISK_PATH_INFO parsed {};
        if (raid->pMembers == nullptr ||
            ZELKDiskPathParse(raid->pMembers->szDevPath, &parsed) != 0) {
            YLOG_DEBUG("Failed to parse disk path: %s",
                       raid->pMembers != nullptr ? raid->pMembers->szDevPath : "");
            *skip = true;
            return false;
        }
        if (parsed.partNum == *f->pPartNum)
            return true;
    }
    if (f->pRebuild != nullptr) {
        if (*f->pRebuild == 0 && raid->rebuild.state == ZELK_RAID_REBUILD_NONE)
            return true;
        // A value of 1 wants a rebuild under way or waiting on a level 1, 5 or 6 array.
        if (*f->pRebuild == 1 && raid->rebuild.state != ZELK_RAID_REBUILD_NONE &&
            (raid->levelBit & (ZELK_RAID_LEVEL_1 | ZELK_RAID_LEVEL_5 | ZELK_RAID_LEVEL_6)) != 0)
            return true;
    }
    return false;
}

} // namespace

extern "C" int ZELKRaidListSearch(const RAID_INFO_LIST *pList, const RAID_LIST_FILTER *pFilter,
                                  RAID_INFO **ppRaid)
{
    if (pFilter == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    for (const RAID_INFO_LIST *node = pList; node != nullptr; node = node->next) {
        if (node->pRaid == nullptr) {
            YLOG_DEBUG("RAID_INFO is NULL");
            continue;
        }
        bool skip = false;
        if (RaidMatchesFilter(node->pRaid, pFilter, &skip)) {
            if (ppRaid != nullptr)
                *ppRaid = node->pRaid;
            return 1;
        }
    }
    return 0;
}
