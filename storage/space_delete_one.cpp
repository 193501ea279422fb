/*
 * Takes one space apart from the top down: its upper layers first, then either the volume group
 * and arrays beneath it or a single logical volume of a pool, and finally the map file is
 * rewritten. A failure in the layers, the volume group, an array or the logical volume ends the
 * work with -1, and the steps already done stay done.
 */
#include <cstring>
#include <memory>

#include "core/internal/log.h"
#include "zelk_space.h"

namespace {

// Owns the list for one scope. The allocation can fail, so p needs a null test before use, and a
// copy of this struct would free the same list twice.
struct SpaceDevList {
    PYLIBSZLIST p = YLIBCSzListAlloc(1024);
    ~SpaceDevList() { YLIBCSzListFree(p); }
};

// The space's arrays and their member partitions, gathered while the arrays
// still run: the physical-volume clean-up afterwards touches only these.
bool SpaceDevicesGather(const SPACE_INFO &space, SpaceDevList &devices)
{
    if (devices.p == nullptr)
        return false;
    for (const RAID_INFO_LIST *node = space.pRaidList; node != nullptr; node = node->next) {
        if (node->pRaid == nullptr)
            continue;
        if (YLIBCSzListPush(&devices.p, node->pRaid->szDevPath) < 0)
            return false;
        for (const RAID_DISK *m = node->pRaid->pMembers; m != nullptr; m = m->next) {
            if (YLIBCSzListPush(&devices.p, m->szDevPath) < 0)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int SpaceDeleteOne(SPACE_INFO *pSpace)
{
    if (pSpace == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (SpaceLayersDelete(pSpace) != 0)
        return -1;
    // Equal paths mean the space is its own pool, so the group and arrays go with it; a volume
    // inside a pool loses only its logical volume.
    if (std::strcmp(pSpace->szPath, pSpace->szPoolPath) == 0) {
        if (pSpace->pVG != nullptr &&
            ZELKLvmRemove(pSpace->pVG->szVGPath, pSpace->pVG->pPVList) != 0) {
            YLOG_ERR("failed to remove lvm on %s (0x%X)", pSpace->pVG->szVGPath,
                     static_cast<unsigned>(YLIBCErrorGetCode()));
            return -1;
        }
        SpaceDevList devices;
        // A failed gather returns before any array has been removed.
        if (!SpaceDevicesGather(*pSpace, devices)) {
            YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            return -1;
        }
        for (const RAID_INFO_LIST *node = pSpace->pRaidList; node != nullptr; node = node->next) {
            if (node->pRaid == nullptr)
                continue;
            // The result is not checked; only a failed ZELKRaidRemove stops the loop.
            ZELKLvmRmLVPath(node->pRaid->szDevPath);
            if (ZELKRaidRemove(node->pRaid) != 0) {
                YLOG_ERR("failed to remove %s (0x%X)", node->pRaid->szDevPath,
                         static_cast<unsigned>(YLIBCErrorGetCode()));
                return -1;
            }
        }
        // Comes after the last array is removed. Without arrays the gathered list is empty and the
        // call is skipped.
        if (pSpace->pRaidList != nullptr)
            ZELKLvmPVRemoveAll(devices.p);
        // Only logged: the arrays are already gone, so the function goes on to the map and can
        // still return 0.
        if (ZELKSpaceBlockRemove(pSpace) != 0)
            YLOG_ERR("failed to remove zelk block on space '%s'", pSpace->szPath);
    } else if (ZELKSpacePoolLVDelete(pSpace->szPoolPath, pSpace->szPath) != 0) {
        return -1;
    }
    // The map is rebuilt from what now runs; the deletion itself is done,
    // so a map that cannot be rebuilt does not undo its success.
    if (ZELKSpaceMapFileDump() < 0)
        YLOG_ERR("failed to re-dump files of space");
    return 0;
}
