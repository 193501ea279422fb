/*
 * Puts "/dev/" before the name that ZELKDiskDevicePartitionNameGet builds, so "/dev/sda" with 3
 * gives "/dev/sda3". That call also applies its own refusals.
 */
#include "zelk_disk.h"

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

extern "C" int ZELKDiskDevicePartitionPathGet(const char *szDisk, int n, char *szBuf,
                                              size_t cbBuf)
{
    if (!szDisk || !szBuf || cbBuf == 0 || n < 1) {
        YLOG_ERR("out put szPartitionPath can not be NULL and path length can't be zero");
        return -1;
    }
    // The bare name must fit here with its terminator, so 31 characters is the limit however large
    // szBuf is.
    char name[32];
    if (ZELKDiskDevicePartitionNameGet(szDisk, n, name, sizeof name) != 0) {
        YLOG_ERR("fail to get device partition name");
        return -1;
    }
    if (!ylib::disk::FormatInto(szBuf, cbBuf, "%s/%s", "/dev", name)) {
        YLOG_ERR("partition path of %s does not fit in %zu bytes", name, cbBuf);
        return -1;
    }
    return 0;
}
