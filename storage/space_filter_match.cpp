#include "zelk_space.h"

#include <cstring>

#include "core/internal/log.h"
#include "zelk_disk.h"

namespace {

bool SpaceHasArray(const SPACE_INFO &space, const char *path, int pathKind)
{
    RAID_LIST_FILTER filter {};
    filter.szPath = path;
    filter.pathKind = pathKind;
    return ZELKRaidListSearch(space.pRaidList, &filter, nullptr) == 1;
}

bool SpaceReferenceMatches(const SPACE_INFO &space, const char *reference)
{
    switch (space.type) {
    case ZELK_SPACE_TYPE_VOLUME:
    case ZELK_SPACE_TYPE_ISCSI:
    case ZELK_SPACE_TYPE_SSD_CACHE:
        return std::strcmp(space.szReference, reference) == 0;
    case ZELK_SPACE_TYPE_POOL:
        // A pool's reference field carries its pool path, not a reference.
        return false;
    default:
        YLOG_ERR("bad space type: %d", space.type);
        return false;
    }
}

bool SpaceDevicePathMatches(const SPACE_INFO &space, const char *devPath)
{
    switch (space.devKind) {
    case ZELK_SPACE_DEV_DISK: {
        // A plain disk partition: any partition of the same disk.
        char own[sizeof space.szPath];
        char wanted[sizeof space.szPath];
        return ZELKDiskPartitionNumRemove(space.szPath, own, sizeof own) == 0 &&
               ZELKDiskPartitionNumRemove(devPath, wanted, sizeof wanted) == 0 &&
               std::strcmp(own, wanted) == 0;
    }
    case ZELK_SPACE_DEV_VG_PART5:
    case ZELK_SPACE_DEV_MD:
    case ZELK_SPACE_DEV_MD_HIGH:
    case ZELK_SPACE_DEV_MD_MIXED:
    case ZELK_SPACE_DEV_VG_PART3:
        return SpaceHasArray(space, devPath, ZELK_RAID_FILTER_ARRAY_PATH) ||
               SpaceHasArray(space, devPath, ZELK_RAID_FILTER_MEMBER_PATH);
    default:
        return true;
    }
}

} // namespace

extern "C" int SpaceFilterMatch(const SPACE_FILTER *pFilter, const SPACE_INFO *pSpace)
{
    if (pFilter == nullptr || pSpace == nullptr) {
        YLOG_ERR("Bad parameters");
        return 0;
    }
    const SPACE_FILTER &f = *pFilter;
    const SPACE_INFO &s = *pSpace;
    // The order of the tests is part of the behaviour: the reference test
    // logs a space type it does not know, so the cheap tests come first.
    if (f.pTypeMask != nullptr && (s.type & *f.pTypeMask) == 0)
        return 0;
    if (f.szRaidPath != nullptr && !SpaceHasArray(s, f.szRaidPath, ZELK_RAID_FILTER_ARRAY_PATH))
        return 0;
    if (f.szReference != nullptr && !SpaceReferenceMatches(s, f.szReference))
        return 0;
    if (f.szPath != nullptr && std::strcmp(s.szPath, f.szPath) != 0)
        return 0;
    // The logical volumes of a pool, never the pool itself.
    if (f.szPoolPath != nullptr &&
        (std::strcmp(s.szPath, s.szPoolPath) == 0 || std::strcmp(s.szPoolPath, f.szPoolPath) != 0))
        return 0;
    if (f.szVGUUID != nullptr && (s.pVG == nullptr || std::strcmp(s.pVG->szVGUUID, f.szVGUUID) != 0))
        return 0;
    if (f.szDevPath != nullptr && !SpaceDevicePathMatches(s, f.szDevPath))
        return 0;
    if (f.pState != nullptr && s.status.state != *f.pState)
        return 0;
    if (f.szVGPath != nullptr && (s.pVG == nullptr || std::strcmp(s.pVG->szVGPath, f.szVGPath) != 0))
        return 0;
    return 1;
}
