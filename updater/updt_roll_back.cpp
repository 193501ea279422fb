#include <algorithm>
#include <cstring>
#include <string>
#include <syslog.h>

#include "updater.h"
#include "updater/internal/flash_io.h"
#include "updater/internal/op_log.h"
#include "updater/internal/part_name.h"
#include "updt_flash.h"
#include "updt_patchinfo.h"

namespace {

constexpr size_t kRestoreChunk = 131072;

// Puts one partition back as the backup holds it: its old extent, its old
// contents and its old directory entry. False at the first step that fails
// (logged).
bool Restore(int j, const PATCHINFO &row, const FISENTRY *pEntries, int nEntries,
             const std::string &backupDir)
{
    const int idx = GetIdxByName(row.part, pEntries, nEntries);
    if (idx < 0) {
        syslog(LOG_ERR, "%s(%d): get idx of partition %d [%s] fail", "UPDTRollBack", __LINE__, j,
               row.part ? row.part : "");
        return false;
    }
    const FISENTRY &entry = pEntries[idx];
    const char *szDevice = SzUPDTGetDeviceByName(row.part);
    if (szDevice == nullptr) {
        syslog(LOG_ERR, "%s(%d): fail to get device path", "UPDTRollBack", __LINE__);
        return false;
    }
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
    const std::string name(entry.name, updt::FisEntryNameLength(entry));
    const std::string backup = backupDir + "/mtd_" + name;
    syslog(LOG_ERR, "%s(%d): copy [%s] to [%s], bs=%zu", "UPDTRollBack", __LINE__, backup.c_str(),
           szDevice, kRestoreChunk);
    if (!updt::CopyWhole("UPDTRollBack", backup, szDevice, updt::CopyTo::Device, kRestoreChunk))
        return false;

    FISENTRYMOD mod;
    std::memset(&mod, 0, sizeof mod);
    std::memcpy(mod.name, name.data(), std::min(name.size(), sizeof mod.name - 1));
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
    // Every rewritten partition gets its try: one that cannot be restored
    // must not leave the others with the new firmware.
    bool allRestored = true;
    const int nRows = std::clamp(gnPartitions, 0, UPDT_PARTITION_ROWS);
    for (int j = 0; j < nRows; ++j) {
        const PATCHINFO &row = gPatchInfo[j];
        if (row.fneedupdate != 1) {
            syslog(LOG_ERR, "%s: skip recoverying [%s]", __func__, row.part ? row.part : "");
            continue;
        }
        if (!Restore(j, row, pEntries, nEntries, backupDir))
            allRestored = false;
    }
    return allRestored ? 0 : -1;
}
