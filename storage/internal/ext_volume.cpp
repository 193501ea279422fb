#include "storage/internal/ext_volume.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <sys/statfs.h>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "core/internal/mount_table.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/disk_port.h"
#include "storage/internal/postfix_files.h"
#include "storage/internal/usb_text.h"
#include "ylib_file.h"
#include "zelk_disk.h"
#include "zelk_share.h"

namespace ylib::extvol {

void DisplayNameSet(char *out, std::size_t size, std::string_view words, int number, int partNum)
{
    // Put together in place (nine per disk of a listing; the format's
    // parsing was most of what snprintf spent on one), in room for any
    // field's name: the records' are 64 bytes.
    static constexpr std::string_view kPartition = " Partition ";
    char text[256];
    std::size_t at = std::min(words.size(), sizeof text - 2 * 11 - kPartition.size());
    std::memcpy(text, words.data(), at);
    at = static_cast<std::size_t>(std::to_chars(text + at, text + sizeof text, number).ptr - text);
    if (partNum >= 0 && at + kPartition.size() < sizeof text) {
        std::memcpy(text + at, kPartition.data(), kPartition.size());
        at += kPartition.size();
        at = static_cast<std::size_t>(
            std::to_chars(text + at, text + sizeof text, partNum).ptr - text);
    }
    ylib::usb::CopyBounded(out, size, std::string_view(text, at));
}

namespace {

// Every name a line's device belongs to. The names asked are the device's
// own and ever shorter starts of it, until DeviceIsDiskOrPart, the one
// rule of what is a disk's or partition's line, says no (what is cut off
// then holds more than a partition number, as it will for every shorter
// start); the rule also tells which partition each is.
void IndexByDisk(MountLineTable &table)
{
    constexpr std::string_view kDev = "/dev/";
    for (std::size_t i = 0; i < table.lines.size(); ++i) {
        std::string_view device = table.lines[i].device;
        if (device.substr(0, kDev.size()) != kDev)
            continue;
        device.remove_prefix(kDev.size());
        for (std::size_t keep = device.size(); keep > 0; --keep) {
            const std::string_view name = device.substr(0, keep);
            int partNum = -1;
            if (!ylib::port::DeviceIsDiskOrPart(table.lines[i].device, name, &partNum))
                break;
            table.byDisk[std::string(name)].push_back({i, partNum});
        }
    }
}

} // namespace

const std::vector<DiskMount> &MountLineTable::OfDisk(std::string_view szName) const
{
    static const std::vector<DiskMount> kNone;
    const auto found = byDisk.find(std::string(szName));
    return found == byDisk.end() ? kNone : found->second;
}

MountLines MountLinesRead()
{
    // The snapshot makes every reading of the table the same one.
    ylib::disk::DiskReadCache *cache = ylib::disk::DiskReadCache::Current();
    if (cache != nullptr && !cache->UnderItsSnapshot())
        cache = nullptr;
    if (cache != nullptr && cache->mountLines)
        return cache->mountLines;
    ylib::fs::MountTable table;
    if (!table.IsOpen())
        return nullptr;
    auto lines = std::make_shared<MountLineTable>();
    while (const struct mntent *m = table.Next())
        lines->lines.push_back({m->mnt_fsname, m->mnt_dir, m->mnt_type, m->mnt_opts});
    IndexByDisk(*lines);
    if (cache != nullptr)
        cache->mountLines = lines;
    return lines;
}

int32_t DiskReadStatus(const char *szName, bool blSize)
{
    ylib::ErrorStateKeeper keep;
    unsigned long long sizeMB = 0;
    unsigned char sector[ZELK_DISK_SECTOR_SIZE];
    if ((blSize && ZELKDiskUSBGetInfo(szName, &sizeMB) != 0) ||
        ZELKReadOneSectorFromDev(szName, 0, sector) != 0)
        return EXT_DISK_STATUS_CRASHED;
    return EXT_DISK_STATUS_NORMAL;
}

MountLines VolInfoStart(const char *szName, EXT_DISK_VOL_INFO *pInfo)
{
    std::memset(pInfo, 0, sizeof *pInfo);
    pInfo->status = DiskReadStatus(szName, true);
    auto lines = MountLinesRead();
    if (!lines) {
        const int err = errno;
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        errno = err;
    }
    return lines;
}

const MountLine *FirstLineOfDisk(const MountLineTable &table, const char *szName)
{
    const std::vector<DiskMount> &mounts = table.OfDisk(szName);
    return mounts.empty() ? nullptr : &table.lines[mounts.front().line];
}

void VolInfoFromLine(const MountLine &line, EXT_DISK_VOL_INFO *pInfo)
{
    ylib::usb::CopyBounded(pInfo->szMountPath, sizeof pInfo->szMountPath, line.point);
    ylib::usb::CopyBounded(pInfo->szFsType, sizeof pInfo->szFsType, ShownFsType(line.type));
    if (OptionsSayCorrupt(line.options))
        pInfo->status = EXT_DISK_STATUS_CORRUPT;
    if (!line.point.empty() && !MountSizesGet(line.point, &pInfo->ullTotalMB, &pInfo->ullUsedMB))
        pInfo->status = EXT_DISK_STATUS_CRASHED;
}

std::string_view ShownFsType(std::string_view type)
{
    return type == "fuseblk" ? std::string_view("ntfs") : type;
}

bool OptionsSayCorrupt(std::string_view options)
{
    return options.find("corrupt") != std::string_view::npos;
}

bool MountSizesGet(const std::string &point, uint64_t *pTotalMB, uint64_t *pUsedMB)
{
    *pTotalMB = 0;
    *pUsedMB = 0;
    struct statfs st {};
    if (ylib::fs::StatFs(point.c_str(), st) != 0)
        return false;
    const unsigned long long block = ylib::fs::BlockSize(st);
    const auto toMiB = [](unsigned long long bytes) -> uint64_t {
        return (bytes + 1048575ull) >> 20;
    };
    const uint64_t total = toMiB(block * st.f_blocks);
    const uint64_t avail = toMiB(block * st.f_bavail);
    *pTotalMB = total;
    *pUsedMB = total >= avail ? total - avail : 0;
    return true;
}

std::string DiskGuidGet(const char *szGuidTable, const char *szName)
{
    // A missing GUID is no fault of the caller's call.
    ylib::ErrorStateKeeper keep;
    return ylib::port::DiskGuidOf(szGuidTable, szName).value_or(std::string());
}

ShareRecord GuidShareGet(const std::string &guid, std::string_view point)
{
    // A missing map record is no fault of the caller's call.
    ylib::ErrorStateKeeper keep;
    if (guid.empty())
        return nullptr;
    // Without a map there is no record; a listing asks whether there is one once.
    if (ylib::disk::DiskReadCache *cache = ylib::disk::DiskReadCache::Current()) {
        if (!cache->shareMapThere)
            cache->shareMapThere = YLIBCFileExist(ZELK_SHARE_MAP_FILE) == 1;
        if (!*cache->shareMapThere)
            return nullptr;
    }
    std::string key = guid + '|';
    const std::size_t dash = point.rfind('-');
    if (dash != std::string_view::npos)
        key += point.substr(dash + 1);
    PZELKSHARE share = nullptr;
    if (ZELKShareMapGet(key.c_str(), &share) <= 0) {
        ZELKShareFree(share);
        return nullptr;
    }
    return ShareRecord(share);
}

ShareRecord MappedShareGet(const char *szGuidTable, const char *szName, std::string_view point)
{
    return GuidShareGet(DiskGuidGet(szGuidTable, szName), point);
}

const char *FsIdName(int id)
{
    static const char *const kExtVolFsNames[] = {"reiserfs", "vfat", "ext3", "ext4", "ntfs"};
    return id >= 0 && id < 5 ? kExtVolFsNames[id] : nullptr;
}

} // namespace ylib::extvol
