#include <algorithm>
#include <string>
#include <syslog.h>
#include <vector>

#include "core/internal/log.h"
#include "updater.h"
#include "updater/internal/fis_entries.h"
#include "updater/internal/flash_backup.h"
#include "updater/internal/flash_io.h"
#include "updater/internal/op_log.h"
#include "updater/internal/part_name.h"
#include "updt_flash.h"
#include "updt_patchinfo.h"

namespace {

constexpr size_t kRestoreChunk = 131072;

// Whether the partition is still exactly as the backup holds it: its
// directory entry and every byte of its flash.
bool Untouched(const FISENTRY &old, const updt::LiveDirectory &live, const std::string &backup,
               const char *szDevice)
{
    const FISENTRY *now = live.Find(updt::FisEntryName(old).c_str());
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

    return updt::RewriteFisEntry("UPDTRollBack", entry, entry.flash_base, entry.size,
                                 entry.data_length);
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
    const updt::LiveDirectory live = updt::ReadLiveDirectory();
    bool allRestored = true;
    std::vector<updt::EntryWant> restored; // the old entries the directory must hold again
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
        if (!Restore(pEntries[idx], szDevice, backup)) {
            allRestored = false;
            continue;
        }
        const FISENTRY &old = pEntries[idx];
        restored.push_back({updt::FisEntryName(old), old.flash_base, old.size, old.data_length});
    }
    // As with the contents: the backup goes only once the old directory is
    // known to be back.
    if (!updt::DirectoryHolds(__func__, restored))
        allRestored = false;
    return allRestored ? 0 : -1;
}
