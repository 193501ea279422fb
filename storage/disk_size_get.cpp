/*
 * Reads a device's size and reports it in whole sectors. The result is 1 with the size stored, 0
 * when the open reports ENXIO, and -1 for other failures; *pullSectors is written only for 1, so
 * callers must not treat 0 as success.
 */
#include "zelk_disk.h"

#include <cerrno>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

extern "C" int ZELKDiskSizeGet(const char *szDevPath, unsigned long long *pullSectors)
{
    if (!szDevPath || !pullSectors) {
        YLOG_ERR("bad paramters");
        return -1;
    }
    const ylib::disk::DeviceSize size = ylib::disk::QueryDeviceSize(szDevPath);
    switch (size.step) {
    case ylib::disk::DeviceSize::kOpenFailed:
        if (size.error == ENXIO)
            return 0; // no such device: an answer, not an error
        // %m prints errno, so the saved error is restored before logging.
        errno = size.error;
        YLOG_ERR("Failed to open %s, errno=%m", szDevPath);
        return -1;
    case ylib::disk::DeviceSize::kQueryFailed:
        errno = size.error;
        YLOG_ERR("Failed to ioctl %s, errno=%m", szDevPath);
        return -1;
    case ylib::disk::DeviceSize::kOk:
        break;
    }
    *pullSectors = size.bytes / ZELK_DISK_SECTOR_SIZE;
    return 1;
}
