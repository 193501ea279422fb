/*
 * Reads one md array into a RAID_INFO through a single open descriptor. The path is parsed first,
 * then the kernel's answers fill the record step by step, followed by the member list and last the
 * status, which is judged from both. An owning pointer frees the half-filled record on an early
 * return, so the caller gets it only when complete. The results are 1 with a record, 0 for an
 * array that is not active and -1 for a failure.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/major.h>
#include <linux/raid/md_u.h>
#include <memory>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/raid_md.h"

namespace ylib::raid {
namespace {

struct RaidInfoDeleter {
    void operator()(RAID_INFO *raid) const { ZELKRaidInfoFree(raid); }
};
using RaidInfoPtr = std::unique_ptr<RAID_INFO, RaidInfoDeleter>;

} // namespace

// unknownLevel is written before the parameters are checked, so it must point somewhere. *out is
// written only with the return of 1 and says nothing after 0 or -1.
int RaidInfoRead(const char *path, RAID_INFO **out, bool *unknownLevel)
{
    *unknownLevel = false;
    if (path == nullptr || out == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::optional<int> md = MdNumberOf(path);
    if (!md) {
        errno = EINVAL;
        YLOG_DEBUG("invalide path %s, errno=%m", path);
        YLIB_SET_ERR(YLIB_ERR_NO_DIR);
        return -1;
    }
    RaidInfoPtr raid(static_cast<RAID_INFO *>(std::calloc(1, sizeof(RAID_INFO))));
    if (!raid) {
        YLOG_DEBUG("Failed to calloc, errno=%m");
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    raid->mdNum = *md;
    std::snprintf(raid->szDevPath, sizeof raid->szDevPath, "%s", path);

    UniqueFd fd = ylib::disk::OpenDevice(path);
    if (!fd.Valid()) {
        YLOG_DEBUG("Failed to open %s, errno=%m", path);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    mdu_array_info_t info {};
    if (RaidIoctlInfo(fd.Get(), &info) != 0) {
        if (YLIBCErrorGetCode() == YLIB_ERR_MISSING)
            return 0;
        return -1;
    }
    raid->sbMajor = info.major_version;
    raid->sbMinor = info.minor_version;
    // A level without a bit gives 0 here and the reading goes on; RaidDecideStatus further down is
    // what refuses it.
    raid->levelBit = RaidLevelBitGet(info.level);
    raid->raidDisks = info.raid_disks;
    raid->activeDisks = info.active_disks;
    raid->spareDisks = info.spare_disks;

    if (RaidIoctlSize(fd.Get(), &raid->size) != 0)
        return -1;
    // The space's size question that follows in a listing asks the same.
    ylib::disk::NoteDeviceSize(path, raid->size);

    // The 32-bit size field cannot hold the component size of large members
    // of a version-1 array; sysfs holds it whole.
    unsigned long long kib = static_cast<unsigned int>(info.size);
    // Sysfs counts 512-byte sectors, so half of them is KiB: 2097152 sectors are 1048576 KiB,
    // which RaidMemberSizeGet turns into 1 GiB in bytes.
    if (info.major_version != 0 && (raid->size >= 0xFFFFFFFFull || info.size == 0))
        kib = RaidComponentSizeGet(fd.Get()) / 2;
    raid->memberSize = RaidMemberSizeGet(raid->levelBit, kib);

    RAID_DISK *members = nullptr;
    if (RaidDiskListGet(path, &members) != 0) {
        YLOG_DEBUG("Failed to get disk list for /dev/md%d, errno=0X%X", *md,
                   YLIBCErrorGetCode());
        return -1;
    }
    raid->pMembers = members;

    if (RaidRebuildStatusGet(fd.Get(), &raid->rebuild) != 0)
        return -1;

    // On level 10 the number of lost members does not settle the state, since two lost disks may
    // share a mirror or not; the kernel is asked instead.
    if (info.level == 10) {
        if (RaidIoctlStatus(fd.Get(), &raid->status) != 0)
            return -1;
    } else if (RaidDecideStatus(info, raid->pMembers, &raid->status) != 0) {
        // The decision sets no code of its own: a stale one must not speak
        // for it.
        YLOG_DEBUG("Failed to decide raid status for /dev/md%d, errno=0X%X", *md,
                   YLIB_ERR_GENERIC);
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        *unknownLevel = true;
        return -1;
    }
    *out = raid.release();
    return 1;
}

} // namespace ylib::raid
