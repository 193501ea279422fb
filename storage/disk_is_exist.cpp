/*
 * Tells whether a device can be opened and its size read: 1 if so, 0 if either step fails, and -1
 * only for a null path.
 */
#include "zelk_disk.h"

#include <cerrno>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

extern "C" int ZELKDiskIsExist(const char *szDevPath)
{
    if (!szDevPath) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const ylib::disk::DeviceSize size = ylib::disk::QueryDeviceSize(szDevPath);
    switch (size.step) {
    case ylib::disk::DeviceSize::kOpenFailed:
        // ENXIO is the ordinary sign of an absent device, so it gives 0 without a log entry.
        if (size.error != ENXIO) {
            errno = size.error;
            YLOG_ERR("Failed to open %s, errno=%m", szDevPath);
        }
        return 0;
    case ylib::disk::DeviceSize::kQueryFailed:
        errno = size.error;
        YLOG_ERR("Failed to ioctl %s, errno=%m", szDevPath);
        return 0;
    case ylib::disk::DeviceSize::kOk:
        break;
    }
    return 1;
}
