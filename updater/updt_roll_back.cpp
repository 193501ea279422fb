#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <syslog.h>

#include "updater.h"
#include "updater/internal/flash_backup.h"
#include "updater/internal/flash_io.h"
#include "updater/internal/op_log.h"
#include "updater/internal/part_name.h"
#include "updt_flash.h"
#include "updt_patchinfo.h"

namespace {

constexpr size_t kRestoreChunk = 131072;

// The directory as the flash holds it now: what the rewrite (this run's, or
// that of an earlier run that was killed) has already changed.
struct LiveDirectory {
    std::unique_ptr<FISENTRY[]> entries;
    int count = 0;

    // The entry of that name, or nullptr (also when the directory could not
    // be read: every partition then counts as changed).
    const FISENTRY *Find(const char *szName) const
    {
        const int idx = count > 0 ? GetIdxByName(szName, entries.get(), count) : -1;
        return idx < 0 ? nullptr : &entries[idx];
    }
};

LiveDirectory ReadLiveDirectory()
{
    LiveDirectory live;
    int cbSize = 0;
    if (ZELKMTDGetPartitionInfo(gszDevMtdPartition, nullptr, 0, &cbSize) < 0 || cbSize <= 0)
        return live;
    const size_t slots = static_cast<size_t>(cbSize) / sizeof(FISENTRY) + 1;
    live.entries.reset(new (std::nothrow) FISENTRY[slots]);
    if (!live.entries)
        return live;
    std::memset(live.entries.get(), 0, slots * sizeof(FISENTRY));
    const int n = ZELKMTDGetPartitionInfo(gszDevMtdPartition, live.entries.get(),
                                          static_cast<int>(slots * sizeof(FISENTRY)), &cbSize);
    live.count = n > 0 ? n : 0;
    return live;
}

// Whether the partition is still exactly as the backup holds it: its
// directory entry and every byte of its flash.
bool Untouched(const FISENTRY &old, const LiveDirectory &live, const std::string &backup,
               const char *szDevice)
{
    const FISENTRY *now = live.Find(std::string(old.name, static_cast<size_t>(
                                                              updt::FisEntryNameLength(old)))
                                        .c_str());
    return now != nullptr && now->flash_base == old.flash_base && now->size == old.size &&
           now->data_length == old.data_length && updt::HoldsSameBytes(backup, szDevice);
}

// Puts one partition back as the backup holds it: its old extent, its old
// contents (read back) and its old directory entry. False at the first step
// that fails (logged).
bool Restore(const FISENTRY &entry, const char *szDevice, const std::string &backup)
{
    if (ZELKMTDModifyPartitionSize(szDevice, entry.flash_base, entry.size) != 0) {
        syslog(LOG_ERR, "%s: ZELKMTDModifyPartitionSize() fail", "UPDTRollBack");
        return false;
    }
    if (ZELKMTDUnlockPartition(szDevice) != 0) {
        syslog(LOG_ERR, "%s: unlock [%s] fail", "UPDTRollBack", szDevice);
        return false;
    }
    UPDT_LOG_AS("UPDTRollBack", "ZELKMTDErasePartition(%s)...", szDevice);
    if (ZELKMTDErasePartition(szDevice) != 0) {
        syslog(LOG_ERR, "%s: ZELKMTDErasePartition() fail", "UPDTRollBack");
        return false;
    }
    syslog(LOG_ERR, "%s(%d): copy [%s] to [%s], bs=%zu", "UPDTRollBack", __LINE__, backup.c_str(),
           szDevice, kRestoreChunk);
    if (!updt::CopyWhole("UPDTRollBack", backup, szDevice, updt::CopyTo::Device, kRestoreChunk))
        return false;
    // The backup goes only once the old flash is known to be back.
    if (!updt::HoldsSameBytes(backup, szDevice)) {
        syslog(LOG_ERR, "%s: [%s] does not hold [%s] after the restore", "UPDTRollBack", szDevice,
               backup.c_str());
        return false;
    }

    FISENTRYMOD mod;
    std::memset(&mod, 0, sizeof mod);
    std::memcpy(mod.name, entry.name,
                std::min(static_cast<size_t>(updt::FisEntryNameLength(entry)), sizeof mod.name - 1));
    mod.flash_base = entry.flash_base;
    mod.size = entry.size;
    mod.data_length = entry.data_length;
    if (ZELKMTDModifyFISEntry(gszDevMtdPartition, &mod) != 0) {
        syslog(LOG_ERR, "%s: ZELKMTDModifyFISEntry() fail", "UPDTRollBack");
        return false;
    }
    return true;
}

} // namespace

extern "C" int UPDTRollBack(const FISENTRY *pEntries, int nEntries)
{
    if (pEntries == nullptr || nEntries <= 0) {
        UPDT_LOG_OP("parameter error ");
        return -1;
    }
    const std::string backupDir = updt::BackupDir(__func__);
    if (backupDir.empty())
        return -1;
    // A partition is put back when it is no longer what the backup holds:
    // one this run rewrote, and (with the backup of an earlier, interrupted
    // run) a movable one that run rewrote although this one left it alone.
    // One left untouched (a plan refused, a rewrite that never began) is
    // neither erased nor written. Every partition gets its try: one that
    // cannot be restored must not leave the others with the new firmware.
    const LiveDirectory live = ReadLiveDirectory();
    bool allRestored = true;
    const int nRows = std::clamp(gnPartitions, 0, UPDT_PARTITION_ROWS);
    for (int j = 0; j < nRows; ++j) {
        const PATCHINFO &row = gPatchInfo[j];
        const bool mayDiffer =
            row.fneedupdate == 1 || (row.part != nullptr && UPDTIsFixedPartition(row.part) == 0);
        const int idx = mayDiffer ? GetIdxByName(row.part, pEntries, nEntries) : -1;
        if (mayDiffer && idx < 0 && row.fneedupdate == 1) {
            syslog(LOG_ERR, "%s(%d): get idx of partition %d [%s] fail", __func__, __LINE__, j,
                   row.part ? row.part : "");
            allRestored = false;
            continue;
        }
        const char *szDevice = idx < 0 ? nullptr : SzUPDTGetDeviceByName(row.part);
        if (idx >= 0 && szDevice == nullptr) {
            syslog(LOG_ERR, "%s(%d): fail to get device path", __func__, __LINE__);
            allRestored = false;
            continue;
        }
        const std::string backup = idx < 0 ? std::string() : updt::BackupFileOf(backupDir, pEntries[idx]);
        if (idx < 0 || Untouched(pEntries[idx], live, backup, szDevice)) {
            syslog(LOG_ERR, "%s: skip recoverying [%s]", __func__, row.part ? row.part : "");
            continue;
        }
        if (!Restore(pEntries[idx], szDevice, backup))
            allRestored = false;
    }
    return allRestored ? 0 : -1;
}
