/*
 * Breaks a device path into disk type, disk index and partition number. The port check supplies
 * the type, ZELKDiskPartitionNumGet the number, and the letters after "sd" the index. The result
 * is built in a local and copied at the end, so *pInfo is unchanged on failure.
 */
#include "zelk_disk.h"

#include <cstring>

#include "core/internal/log.h"
#include "zelk_external_disk.h"

namespace {

int DiskTypeOfPort(DISK_PORT_TYPE port)
{
    switch (port) {
    case ZELK_PORT_INTERNAL:
        return ZELK_DISK_TYPE_INTERNAL;
    case ZELK_PORT_ESATA:
        return ZELK_DISK_TYPE_ESATA;
    case ZELK_PORT_ESATA_PM:
        return ZELK_DISK_TYPE_EXPANSION;
    case ZELK_PORT_USB:
        return ZELK_DISK_TYPE_USB;
    case ZELK_PORT_CACHE:
        return ZELK_DISK_TYPE_CACHE;
    // An unlisted port is logged but still counted as internal, so the parse goes on.
    default:
        YLOG_ERR("Unknown diskType");
        return ZELK_DISK_TYPE_INTERNAL;
    }
}

bool IsDiskLetter(char c) { return c >= 'a' && c <= 'z'; }

} // namespace

extern "C" int ZELKDiskPathParse(const char *szPath, DISK_PATH_INFO *pInfo)
{
    if (!szPath || !pInfo) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const DISK_PORT_TYPE port = ZELKExternalDiskPortCheck(szPath);
    if (port == ZELK_PORT_NOT_CLASSIFIED) {
        YLOG_ERR("bad paramters: unknown device, disk path: %s", szPath);
        return -1;
    }
    const char *name = szPath;
    if (std::strncmp(name, "/dev/", 5) == 0)
        name += 5;
    char part[32];
    // Only the number is used, but the name part must still fit in part or the call fails. Zero
    // means no partition, as for "sda".
    const int partNum = ZELKDiskPartitionNumGet(name, part, sizeof part);
    if (partNum < 0)
        return -1;
    if (std::strncmp(name, "sd", 2) == 0)
        name += 2;
    // "sd" alone or "sdA" has no disk letter to give an index.
    if (!IsDiskLetter(name[0])) {
        YLOG_ERR("bad paramters: unknown device, disk path: %s", szPath);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }

    DISK_PATH_INFO info{};
    info.diskType = DiskTypeOfPort(port);
    info.partNum = partNum;
    // Behind a port multiplier the first letter picks the multiplier and the second the disk, so
    // "sdab" gives pmIndex 1 and diskIndex 2.
    if (port == ZELK_PORT_ESATA_PM && IsDiskLetter(name[0]) && IsDiskLetter(name[1])) {
        info.pmIndex = name[0] - 96;
        info.diskIndex = name[1] - 96;
    } else {
        // 96 is one below the code of 'a', so indexes start at 1: "sdc" gives 3.
        info.diskIndex = name[0] - 96;
    }
    *pInfo = info;
    return 0;
}
