#include "zelk_space.h"

#include <cerrno>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

extern "C" int ZELKSpaceDeviceSizeGet(const char *szDevPath, unsigned long long *pSize)
{
    if (szDevPath == nullptr || pSize == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const ylib::disk::DeviceSize size = ylib::disk::QueryDeviceSize(szDevPath);
    switch (size.step) {
    case ylib::disk::DeviceSize::kOpenFailed:
        // Not logged: a volume whose mapper device is not there yet (a
        // pool being assembled) is asked at every space list, twice per
        // volume, and the caller keeps the size it had.
        errno = size.error;
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    case ylib::disk::DeviceSize::kQueryFailed:
        errno = size.error;
        YLOG_ERR("Failed to get size of device : %s , errno = %m", szDevPath);
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    case ylib::disk::DeviceSize::kOk:
        break;
    }
    *pSize = size.bytes;
    return 0;
}
