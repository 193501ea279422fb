/*
 * Gives a disk's size in whole MiB, rounded down, from the bytes QueryDeviceSize reports for
 * "/dev/<name>"; a failure at any step of that query becomes YLIB_ERR_IO and leaves the output as
 * it was.
 */
#include "zelk_disk.h"

#include <string>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

extern "C" int ZELKDiskUSBGetInfo(const char *szName, unsigned long long *pullSizeMB)
{
    if (!szName || !pullSizeMB) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string dev = std::string("/dev/") + szName;
    const ylib::disk::DeviceSize size = ylib::disk::QueryDeviceSize(dev.c_str());
    if (size.step != ylib::disk::DeviceSize::kOk) {
        YLIB_SET_ERR(YLIB_ERR_IO);
        return -1;
    }
    *pullSizeMB = size.bytes / (1024 * 1024);
    return 0;
}
