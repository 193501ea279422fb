#include "zelk_mount_vol.h"

#include <cstdlib>
#include <memory>

#include "core/internal/log.h"
#include "core/internal/mount_table.h"
#include "storage/internal/disk_io.h"
#include "core/internal/owned_containers.h"
#include "storage/internal/mount_vol.h"
#include "storage/internal/usb_text.h"
#include "zelk_disk.h"
#include "zelk_external_disk.h"

using ylib::vol::VolListPtr;

namespace {

struct SataPartsFree {
    void operator()(EXT_DISK_PARTS_INFO *p) const { std::free(p); }
};

// What the walk of the eSATA disks does after one disk.
enum class SataNext { NextDisk, Stop };

SataNext AddSataDisk(const int *pFirstOnly, VolListPtr &list, const char *szDisk,
                     EXT_DISK_PARTS_INFO &parts)
{
    EXT_DISK_VOL_INFO vol {};
    if (ZELKSataGetVolInfo(szDisk, &vol) != 0)
        return SataNext::NextDisk;
    unsigned char sector[ZELK_DISK_SECTOR_SIZE];
    int fsId = -1;
    // Backup disks come last on the eSATA ports: nothing after one is listed.
    if (ZELKUSBBkpIsDevBkpDisk(szDisk, sector, &fsId) == 0)
        return SataNext::Stop;
    if (ZELKVolPartsInfoGetByDev(szDisk, &parts, EXT_DISK_KIND_SATA) != 0)
        return SataNext::NextDisk;
    if (parts.count > 0) {
        ylib::vol::VolInfoListAddParts(pFirstOnly, list, parts, szDisk);
        return pFirstOnly != nullptr ? SataNext::Stop : SataNext::NextDisk;
    }
    // A disk without a partition table: its one file system, volume 0.
    ylib::vol::FsInfoPtr fs;
    if (ylib::vol::MountedFsGet(vol.szMountPath, fs) <= 0)
        return SataNext::Stop;
    ZELKVOLINFOLIST *node = ylib::vol::NewVolNode();
    if (node == nullptr) {
        YLOG_ERR("Failed to malloc ZELKVOLINFOLIST");
        return SataNext::Stop;
    }
    node->number = 0;
    node->type = ZELK_VOLUME_SATA;
    node->isMounted = 1;
    ylib::usb::CopyBounded(node->szMountPath, sizeof node->szMountPath, vol.szMountPath);
    ylib::vol::SetSizesFromMiB(node, vol.ullTotalMB, vol.ullUsedMB);
    node->isWritable = (vol.status != EXT_DISK_STATUS_CORRUPT &&
                        vol.status != EXT_DISK_STATUS_CRASHED &&
                        ylib::vol::UsbDiskIsUsable(szDisk) != 0 && fs->rwMode != ZELK_FS_MODE_RO)
                           ? 1
                           : 0;
    ylib::vol::PushFront(list, node);
    return SataNext::NextDisk;
}

} // namespace

extern "C" ZELKVOLINFOLIST *ZELKMountVolSATAEnum(const int *pFirstOnly, ZELKVOLINFOLIST *pList)
{
    VolListPtr list(pList);
    // One reading of the mount table, and of each disk's size and first
    // sector, for all the disks.
    const ylib::fs::MountTableSnapshot mounts;
    const ylib::disk::DiskReadCache diskReads;
    ylib::SzListPtr disks(YLIBCSzListAlloc(1024));
    if (!disks)
        return list.release();
    const int rc = ylib::WithBlockAddress(
        disks, [](YLIBSZLIST **pp) { return ZELKExternalDiskPortEnum(ZELK_PORT_ESATA, pp); });
    if (rc != 0)
        return list.release();
    std::unique_ptr<EXT_DISK_PARTS_INFO, SataPartsFree> parts(
        static_cast<EXT_DISK_PARTS_INFO *>(std::calloc(1, sizeof(EXT_DISK_PARTS_INFO))));
    if (!parts) {
        YLOG_ERR("Failed to calloc(%d).", static_cast<int>(sizeof(EXT_DISK_PARTS_INFO)));
        return list.release();
    }
    // With no disk on the eSATA ports the fixed name hdc is tried once.
    const int count = disks->nItem > 0 ? disks->nItem : 1;
    for (int i = 0; i < count; ++i) {
        const char *disk = disks->nItem > 0 ? YLIBCSzListGet(disks.get(), i) : "hdc";
        if (disk == nullptr)
            continue;
        if (AddSataDisk(pFirstOnly, list, disk, *parts) == SataNext::Stop)
            break;
    }
    return list.release();
}
