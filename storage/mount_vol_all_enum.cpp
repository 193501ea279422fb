#include "zelk_mount_vol.h"

#include "core/internal/mount_table.h"
#include "storage/internal/disk_io.h"
#include "zelk_external_disk.h"

extern "C" ZELKVOLINFOLIST *ZELKMountVolAllEnum(const int *pFirstOnly, int flags)
{
    if (flags == 0)
        flags = 1;
    // Every volume and disk below asks about its mounts, and each disk about
    // its size and first sector: one reading of each serves the listing.
    const ylib::fs::MountTableSnapshot mounts;
    const ylib::disk::DiskReadCache diskReads;
    ZELKVOLINFOLIST *list = nullptr;
    // With the first-only pointer, the first volume found is the answer.
    auto wantsMore = [&] { return list == nullptr || pFirstOnly == nullptr; };
    if (flags & ZELK_VOL_ENUM_INTERNAL)
        list = ZELKMountVolInfoEnum(pFirstOnly);
    if ((flags & ZELK_VOL_ENUM_USB) && wantsMore())
        list = ZELKMountVolUSBEnum(pFirstOnly, list);
    if ((flags & ZELK_VOL_ENUM_SATA) && ZELKSataDevEnum() == 1 && wantsMore())
        list = ZELKMountVolSATAEnum(pFirstOnly, list);
    return list;
}
