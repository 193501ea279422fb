#include "zelk_mount_vol.h"

#include <cstdlib>
#include <memory>

#include "core/internal/log.h"
#include "core/internal/mount_table.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/ext_volume.h"
#include "storage/internal/mount_vol.h"
#include "zelk_disk.h"
#include "zelk_external_disk.h"
#include "zelk_usb.h"

using ylib::vol::VolListPtr;

namespace {

struct UsbNamesFree {
    void operator()(char **p) const { std::free(p); }
};
struct UsbPartsFree {
    void operator()(EXT_DISK_PARTS_INFO *p) const { std::free(p); }
};

// The one node of a disk without a partition record: its whole mounted
// file system. false when the walk of the disks must stop.
bool AddWholeDisk(const int *pFirstOnly, VolListPtr &list, const char *szDisk,
                  const EXT_DISK_VOL_INFO &vol)
{
    ylib::vol::FsInfoPtr fs;
    const int found = ylib::vol::MountedFsGet(vol.szMountPath, fs);
    if (found < 0)
        return false;
    if (found == 0)
        return true;
    ZELKVOLINFOLIST *node = ylib::vol::NewExternalNode(vol.szMountPath, vol.ullTotalMB,
                                                       vol.ullUsedMB);
    if (node == nullptr)
        return false;
    node->type = ZELK_VOLUME_USB;
    unsigned long long sizeMB = 0;
    const bool sized = ZELKDiskUSBGetInfo(szDisk, &sizeMB) == 0;
    node->isWritable = (sized && vol.status != EXT_DISK_STATUS_CORRUPT &&
                        ylib::vol::UsbDiskIsUsable(szDisk) != 0 && fs->rwMode != ZELK_FS_MODE_RO)
                           ? 1
                           : 0;
    ylib::vol::PushFront(list, node);
    return pFirstOnly == nullptr;
}

} // namespace

extern "C" ZELKVOLINFOLIST *ZELKMountVolUSBEnum(const int *pFirstOnly, ZELKVOLINFOLIST *pList)
{
    VolListPtr list(pList);
    // One reading of the mount table, and of each disk's size and first
    // sector, for all the disks.
    const ylib::fs::MountTableSnapshot mounts;
    const ylib::disk::DiskReadCache diskReads;
    int needed = 0;
    const int counted = ZELKUSBDevEnum(ZELK_USB_ENUM_DISK, nullptr, 0, &needed);
    if (counted < 0) {
        YLOG_ERR("Failed to enum USB device.");
        return list.release();
    }
    if (counted == 0)
        return list.release();
    std::unique_ptr<char *, UsbNamesFree> names(
        static_cast<char **>(std::calloc(1, static_cast<std::size_t>(needed))));
    if (!names) {
        YLOG_ERR("Failed to calloc(%d).", needed);
        return list.release();
    }
    int filled = 0;
    const int listed = ZELKUSBDevEnum(ZELK_USB_ENUM_DISK, names.get(), needed, &filled);
    if (listed < 0) {
        YLOG_ERR("Failed to enum USB device.");
        return list.release();
    }
    // Not cleared here: the filling clears the record's head and each part
    // it fills, and only those are read. Clearing all 512 parts touched some
    // 280 KiB of fresh pages for every listing.
    std::unique_ptr<EXT_DISK_PARTS_INFO, UsbPartsFree> parts(
        static_cast<EXT_DISK_PARTS_INFO *>(std::malloc(sizeof(EXT_DISK_PARTS_INFO))));
    if (!parts) {
        YLOG_ERR("Failed to calloc(%d).", static_cast<int>(sizeof(EXT_DISK_PARTS_INFO)));
        return list.release();
    }
    const int count = listed < counted ? listed : counted;
    for (int i = 0; i < count; ++i) {
        const char *disk = names.get()[i];
        USB_DEV_INFO usb {};
        if (ZELKUSBDevGetInfo(disk, &usb) != 0)
            continue;
        EXT_DISK_VOL_INFO vol {};
        if (ZELKDiskUSBDevGetVolInfo(disk, &vol) != 0) {
            YLOG_ERR("Failed to get USB volume info.");
            break;
        }
        unsigned char sector[ZELK_DISK_SECTOR_SIZE];
        int fsId = -1;
        if (ZELKUSBBkpIsDevBkpDisk(disk, sector, &fsId) == 0)
            continue;
        if (ylib::extvol::PartsInfoGetFilled(disk, parts.get(), EXT_DISK_KIND_USB) != 0)
            continue;
        if (parts->count > 0) {
            ylib::vol::VolInfoListAddParts(pFirstOnly, list, *parts, disk);
            if (pFirstOnly != nullptr)
                break;
            continue;
        }
        if (!AddWholeDisk(pFirstOnly, list, disk, vol))
            break;
    }
    return list.release();
}
