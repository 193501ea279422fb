/*
 * Describes the first data partition as a single volume space for a system without RAID. It
 * returns the number of spaces appended, which MapDumpCollect adds to its total: 1, or 0 when the
 * device is absent or its file system type is not found.
 */
#include "zelk_space.h"

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/space_owners.h"
#include "ylib_fs.h"
#include "zelk_disk.h"

extern "C" int SpaceNoRaidSpaceGet(SPACE_INFO **ppList)
{
    if (ppList == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char device[64] = {};
    if (ZELKDiskFirstDataDevicePathGet(device, sizeof device) != 0) {
        YLOG_ERR("unable to get data partition");
        return -1;
    }
    if (ZELKDiskIsExist(device) != 1 || ZELKFSGetExtTypeByDev(device) == -1) {
        YLOG_DEBUG("%s not exist or zelk block not found", device);
        return 0;
    }
    ylib::space::SpaceListPtr space(ZELKSpaceInfoAlloc());
    if (!space) {
        YLOG_ERR("Failed to alloc space file obj");
        return -1;
    }
    space->type = ZELK_SPACE_TYPE_VOLUME;
    ylib::disk::FormatInto(space->szReference, sizeof space->szReference, "%s", "/volume1");
    ylib::disk::FormatInto(space->szPath, sizeof space->szPath, "%s", device);
    // Equal path and pool path mark a volume that stands on its own; SpaceOldSpaceGet tells it
    // from a pool's volume by the same comparison.
    ylib::disk::FormatInto(space->szPoolPath, sizeof space->szPoolPath, "%s", device);
    if (ZELKSpaceInfoPush(ppList, space.get()) != 0) {
        YLOG_ERR("Failed to push map object");
        return -1;
    }
    space.release();
    return 1;
}
