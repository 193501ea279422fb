/*
 * Names the system partition's device: "/dev/md0" where RAID is supported, otherwise "/dev/sda1".
 * The choice rests on the configuration alone, so a result of 0 does not show that the device
 * exists.
 */
#include "core/internal/log.h"
#include "zelk_partition.h"

#include <cstdio>
#include <syslog.h>

#include "ylib_info.h"

extern "C" int ZELKDiskSysDevicePathGet(char *szDevPath, size_t cbDevPath)
{
    if (!szDevPath || cbDevPath == 0) {
        syslog(LOG_ERR, "%s:%d out put szDevPath can not be NULL and path length can't be zero",
               "disk_sys_device_path_get.c", __LINE__);
        return -1;
    }
    if (YLIBCINFOIsSupportRaid())
        snprintf(szDevPath, cbDevPath, "/dev/md0");
    else // the first partition of the first disk
        snprintf(szDevPath, cbDevPath, "%s/%sa1", "/dev", "sd");
    return 0;
}
