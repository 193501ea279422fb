/*
 * Names the first data device: "/dev/md2" where RAID is supported, otherwise "/dev/sda3". Only
 * text is built; whether the device exists is not checked.
 */
#include "zelk_disk.h"

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "ylib_info.h"

extern "C" int ZELKDiskFirstDataDevicePathGet(char *szBuf, size_t cbBuf)
{
    if (!szBuf || cbBuf == 0) {
        YLOG_ERR("out put szDevPath can not be NULL and path length can't be zero");
        return -1;
    }
    const bool fits = YLIBCINFOIsSupportRaid()
                          ? ylib::disk::FormatInto(szBuf, cbBuf, "/dev/md2")
                          : ylib::disk::FormatInto(szBuf, cbBuf, "%s/%sa3", "/dev", "sd");
    return fits ? 0 : -1;
}
