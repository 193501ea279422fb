/*
 * Classifies what a space stands on, using its array numbers, its path and the partition numbers
 * of the array members. The tests run in a fixed order: arrays numbered above 100 settle the
 * answer first, then the path prefix separates arrays, volume groups and everything else. The
 * helpers walk the same array list to find a member partition or count entries.
 */
#include "zelk_space.h"

#include <cstdio>
#include <cstring>

#include "core/internal/log.h"
#include "zelk_disk.h"
#include "zelk_external_disk.h"

namespace {

// True when a member of any array of the list is partition partNum.
bool SpaceHasMemberPartition(const RAID_INFO_LIST *arrays, int partNum)
{
    for (; arrays != nullptr; arrays = arrays->next) {
        if (arrays->pRaid == nullptr)
            continue;
        for (const RAID_DISK *d = arrays->pRaid->pMembers; d != nullptr; d = d->next) {
            DISK_PATH_INFO info {};
            // A member path that does not parse is passed over, and the search continues.
            if (ZELKDiskPathParse(d->szDevPath, &info) == 0 && info.partNum == partNum)
                return true;
        }
    }
    return false;
}

// Entries whose pRaid is null are counted too, although the member search above skips them.
int SpaceArrayCount(const RAID_INFO_LIST *arrays)
{
    int n = 0;
    for (; arrays != nullptr; arrays = arrays->next)
        ++n;
    return n;
}

// Level kind of a volume group on partitions 5: 2 for a first array of RAID
// 6, else 1.
int VgLevelKindOf(const RAID_INFO *first)
{
    switch (first->levelBit) {
    case ZELK_RAID_LEVEL_6:
        return 2;
    case ZELK_RAID_LEVEL_1:
    case ZELK_RAID_LEVEL_5:
        return 1;
    default:
        YLOG_ERR("unknown RAID level: %d", first->levelBit);
        return 1;
    }
}

} // namespace

extern "C" int SpaceDeviceKindGet(const SPACE_INFO *pSpace, int *pDevKind, int *pLevelKind)
{
    if (pSpace == nullptr || pDevKind == nullptr) {
        YLOG_DEBUG("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Arrays numbered above 100 decide first, whatever the path.
    bool high = false, low = false;
    // For example, md2 with md101 sets both flags and gives the mixed kind, md101 alone gives the
    // high kind, and md100 still counts as low.
    for (const RAID_INFO_LIST *a = pSpace->pRaidList; a != nullptr; a = a->next) {
        int md = 0;
        if (a->pRaid == nullptr || std::sscanf(a->pRaid->szDevPath, "/dev/md%d", &md) != 1)
            continue;
        (md > 100 ? high : low) = true;
    }
    if (high) {
        *pDevKind = low ? ZELK_SPACE_DEV_MD_MIXED : ZELK_SPACE_DEV_MD_HIGH;
        // *pLevelKind is not written on this path, so a caller that passes it needs its own
        // starting value.
        return 0;
    }
    // A volume group path that meets neither partition test below keeps this plain array kind and
    // level 0.
    int kind = ZELK_SPACE_DEV_MD, level = 0;
    if (std::strncmp(pSpace->szPath, "/dev/md", 7) == 0) {
        kind = ZELK_SPACE_DEV_MD;
    } else if (std::strncmp(pSpace->szPath, "/dev/vg", 7) == 0) {
        const RAID_INFO *first = pSpace->pRaidList != nullptr ? pSpace->pRaidList->pRaid : nullptr;
        // VgLevelKindOf dereferences first without a test of its own, so the null check here
        // protects it. A partition 5 in any array of the list is enough, but the level comes from
        // the first array alone.
        if (first != nullptr && first->pMembers != nullptr &&
            SpaceHasMemberPartition(pSpace->pRaidList, 5)) {
            kind = ZELK_SPACE_DEV_VG_PART5;
            level = VgLevelKindOf(first);
        } else if (pSpace->pVG != nullptr && SpaceArrayCount(pSpace->pRaidList) > 1 &&
                   SpaceHasMemberPartition(pSpace->pRaidList, 3)) {
            kind = ZELK_SPACE_DEV_VG_PART3;
        }
    } else {
        // For other paths the port check decides: an unclassified or boot port falls back to the
        // array kind, and the rest count as a plain disk.
        const DISK_PORT_TYPE port = ZELKExternalDiskPortCheck(pSpace->szPath);
        kind = (port == ZELK_PORT_NOT_CLASSIFIED || port == ZELK_PORT_BOOT) ? ZELK_SPACE_DEV_MD
                                                                            : ZELK_SPACE_DEV_DISK;
    }
    *pDevKind = kind;
    if (pLevelKind != nullptr)
        *pLevelKind = level;
    return 0;
}
