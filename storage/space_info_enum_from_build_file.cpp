/*
 * Turns the building files into space records, so that jobs still under way can be listed beside
 * the spaces of the map. The parsed chain is walked once; each entry becomes a fresh record with
 * its paths, state, progress and, for a new array, its disks. Finished records are appended to the
 * caller's list, which ZELKSpaceInfoFilter then merges with the map's.
 */
#include "zelk_space.h"

#include <memory>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

namespace {

struct BuildRecordListFree {
    void operator()(SPACE_BUILD_INFO *p) const { SpaceBuildInfoListFree(p); }
};

struct BuildSpaceRecordFree {
    void operator()(SPACE_INFO *p) const { ZELKSpaceInfoListFree(p); }
};
using BuildSpaceRecordPtr = std::unique_ptr<SPACE_INFO, BuildSpaceRecordFree>;

// Where the job's path goes depends on what is being built; false (logged)
// when it does not fit the record.
bool PlaceBuildPaths(const SPACE_BUILD_INFO &build, SPACE_INFO &space)
{
    // A type outside the cases below places no path and still counts as fitting, so its record is
    // kept with empty paths.
    bool fits = true;
    switch (build.spaceType) {
    case ZELK_SPACE_TYPE_VOLUME:
    case ZELK_SPACE_TYPE_ISCSI:
    case ZELK_SPACE_TYPE_SSD_CACHE:
    case ZELK_SPACE_TYPE_UNUSED:
        // The job's path becomes the reference and szPath stays empty. The merge in
        // ZELKSpaceInfoFilter matches volumes by reference and takes an empty szPath as naming no
        // pool.
        fits = ylib::disk::FormatInto(space.szReference, sizeof space.szReference, "%s",
                                      build.szPath) &&
               ylib::disk::FormatInto(space.szPoolPath, sizeof space.szPoolPath, "%s",
                                      build.szPoolPath);
        break;
    case ZELK_SPACE_TYPE_POOL:
        // A pool's path fills both fields: szPath identifies the pool itself, szPoolPath the pool
        // it belongs to.
        fits = ylib::disk::FormatInto(space.szPath, sizeof space.szPath, "%s", build.szPath) &&
               ylib::disk::FormatInto(space.szPoolPath, sizeof space.szPoolPath, "%s",
                                      build.szPath);
        break;
    default:
        break;
    }
    if (!fits)
        YLOG_ERR("Building path too long for a space: '%s'", build.szPath);
    return fits;
}

// A record of state 3 (being built) for one building file; NULL when it
// cannot be made (logged).
SPACE_INFO *SpaceFromBuildInfo(const SPACE_BUILD_INFO &build)
{
    // Owned until the release at the end, so the early return on a path that does not fit frees
    // the record.
    BuildSpaceRecordPtr space(ZELKSpaceInfoAlloc());
    if (!space) {
        YLOG_ERR("Failed to alloc for space '%s'(type: '%d'). errno=%m", build.szPath,
                 build.spaceType);
        return nullptr;
    }
    space->type = build.spaceType;
    space->devKind = build.devKind;
    space->builderPid = build.builderPid;
    space->status.state = ZELK_SPACE_STATE_BUILDING;
    space->status.buildTask = build.buildTask;
    space->status.buildStep = build.step;
    // A repair (3) or a pool extension (14) leaves the space unsafe to write.
    space->status.flags = (build.buildTask == 3 || build.buildTask == 14) ? 8 : 0;
    if (!PlaceBuildPaths(build, *space))
        return nullptr;
    // Without a device in the list, done and total keep the zeros of the allocation.
    if (build.pBuildingDevices != nullptr && build.pBuildingDevices->nItem > 0)
        SpaceBuildProgressGet(build.step, build.pBuildingDevices, &space->status.done,
                              &space->status.total);
    // A new array is listed as it will be, from the job's disk list.
    if (build.buildTask == 1 &&
        (build.devKind == ZELK_SPACE_DEV_VG_PART5 || build.devKind == ZELK_SPACE_DEV_MD ||
         build.devKind == ZELK_SPACE_DEV_VG_PART3))
        SpaceBuildRaidInfoGet(&build, &space->pRaidList);
    return space.release();
}

} // namespace

extern "C" int SpaceInfoEnumFromBuildFile(SPACE_INFO **ppHead)
{
    if (ppHead == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    SPACE_BUILD_INFO *chain = nullptr;
    if (ZELKSpaceBuildFileGet(&chain) != 0) {
        YLOG_ERR("failed to parse building space file");
        return -1;
    }
    // Frees the parsed chain on return, after the last record has been made from it.
    const std::unique_ptr<SPACE_BUILD_INFO, BuildRecordListFree> owned(chain);
    for (const SPACE_BUILD_INFO *build = chain; build != nullptr; build = build->next) {
        SPACE_INFO *space = SpaceFromBuildInfo(*build);
        // An entry that yields no record, or one the list refuses, is skipped: the others are
        // still listed and the result stays 0. Once pushed, the record belongs to the list.
        if (space != nullptr && ZELKSpaceInfoPush(ppHead, space) != 0)
            ZELKSpaceInfoListFree(space);
    }
    return 0;
}
