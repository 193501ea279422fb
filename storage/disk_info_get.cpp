/*
 * Collects one disk's path data, size, model and temperature into a newly allocated block. The
 * path is parsed as given, then its partition number is cut off so that the remaining queries ask
 * about the whole disk. The result is 1 with a block the caller must release through
 * ZELKDiskInfoFree, 0 when the open reports ENXIO, and -1 on failure; *ppInfo is written only for
 * 1.
 */
#include "zelk_disk.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

namespace {
// Lets unique_ptr free the block on each early return.
struct DiskInfoRelease {
    void operator()(DISK_INFO *p) const { ZELKDiskInfoFree(p); }
};
} // namespace

extern "C" int ZELKDiskInfoGet(const char *szDevPath, DISK_INFO **ppInfo)
{
    if (!szDevPath || !ppInfo) {
        YLOG_ERR("bad paramters");
        return -1;
    }
    std::unique_ptr<DISK_INFO, DiskInfoRelease> info(
        static_cast<DISK_INFO *>(std::calloc(1, sizeof(DISK_INFO))));
    if (!info) {
        YLOG_ERR("Failed to calloc for %s, errno=%m", szDevPath);
        return -1;
    }
    if (ZELKDiskPathParse(szDevPath, &info->pathInfo) != 0) {
        YLOG_ERR("Failed to parse disk path %s", szDevPath);
        return -1;
    }
    char disk[128];
    if (ZELKDiskPartitionNumRemove(szDevPath, disk, sizeof disk) != 0)
        return -1;
    // A bare "sda1" has become "sda" by now and gets its "/dev/" here.
    const std::string dev =
        std::strncmp(disk, "/dev", 4) == 0 ? std::string(disk) : "/dev/" + std::string(disk);
    if (dev.size() >= sizeof info->szDevPath) {
        YLOG_ERR("Failed to parse disk path %s", szDevPath);
        return -1;
    }
    const ylib::disk::DeviceSize size = ylib::disk::QueryDeviceSize(dev.c_str());
    switch (size.step) {
    case ylib::disk::DeviceSize::kOpenFailed:
        if (size.error == ENXIO)
            return 0;
        // The query's error is put back into errno because %m in the log prints from there.
        errno = size.error;
        YLOG_ERR("Failed to open %s, errno=%m", dev.c_str());
        return -1;
    case ylib::disk::DeviceSize::kQueryFailed:
        errno = size.error;
        YLOG_ERR("Failed to ioctl %s, errno=%m", dev.c_str());
        return -1;
    case ylib::disk::DeviceSize::kOk:
        break;
    }
    std::memcpy(info->szDevPath, dev.c_str(), dev.size() + 1);
    // A missing model is not an error; the field is left as an empty string.
    if (ZELKLnxDiskGetModel(info->szDevPath, info->szModel, sizeof info->szModel) != 0)
        info->szModel[0] = '\0';
    // Dividing and multiplying rounds down to whole sectors: with 512-byte sectors, 1300 bytes
    // would become 1024.
    info->ullSize = size.bytes / ZELK_DISK_SECTOR_SIZE * ZELK_DISK_SECTOR_SIZE;
    info->temperature = ZELKDiskTemperatureGet(info->szDevPath);
    *ppInfo = info.release();
    return 1;
}
