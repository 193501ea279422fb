#include <algorithm>
#include <cstdint>
#include <string>
#include <syslog.h>
#include <vector>

#include "core/internal/log.h"
#include "updater.h"
#include "updater/internal/fis_entries.h"
#include "updater/internal/flash_io.h"
#include "updater/internal/flash_plan.h"
#include "updater/internal/op_log.h"
#include "updt_flash.h"
#include "updt_patchinfo.h"

namespace {

constexpr int kTries = 3;
constexpr size_t kWriteChunk = 16384;
constexpr size_t kVerifyChunk = 8192;

// One try of a partition: unlock, erase, write, read back. False at the
// first step that fails (logged).
bool TryRewrite(const PATCHINFO &row, const char *szDevice, size_t nTry)
{
    if (ZELKMTDUnlockPartition(szDevice) != 0) {
        syslog(LOG_ERR, "%s: unlock [%s] fail", "UPDTDoPatch", szDevice);
        return false;
    }
    UPDT_LOG_AS("UPDTDoPatch", "Try to Erase MTD Partition(%s), [%zd/%d]...", szDevice, nTry,
                kTries);
    if (ZELKMTDErasePartition(szDevice) != 0) {
        syslog(LOG_ERR, "%s: ZELKMTDErasePartition() fail", "UPDTDoPatch");
        return false;
    }
    const std::string image = std::string(gszPatchDir) + "/" + row.file;
    UPDT_LOG_AS("UPDTDoPatch", "Try to Write MTD Partition(%s), [%zd/%d]...", szDevice, nTry,
                kTries);
    if (UPDTCopyFile(image.c_str(), szDevice, row.datalen, kWriteChunk) != 0)
        return false;
    UPDT_LOG_AS("UPDTDoPatch", "Try to Verify MTD Partition(%s), [%zd/%d]...", szDevice, nTry,
                kTries);
    return UPDTVerifyFile(image.c_str(), szDevice, row.datalen, kVerifyChunk) == 0;
}

// A kept partition whose directory entry does not describe it: the boot
// loader that already holds the new image (an earlier run wrote it and was
// stopped before its entry was rewritten) keeps its flash, but its entry
// must still get the image's data length. The same rewrite as after a
// write, without touching the partition. False when that rewrite fails.
bool KeptEntryMatches(const PATCHINFO &row, const FISENTRY *pEntries, int nEntries)
{
    const int idx = row.part != nullptr ? GetIdxByName(row.part, pEntries, nEntries) : -1;
    if (idx < 0)
        return true;
    const FISENTRY &entry = pEntries[idx];
    if (entry.flash_base == row.start && entry.size == row.size && entry.data_length == row.datalen)
        return true;
    syslog(LOG_ERR,
           "%s: keeping [%s]; its directory entry gets flash address 0x%08X length 0x%08X data "
           "length 0x%08X",
           "UPDTDoPatch", row.part, row.start, row.size, row.datalen);
    return updt::RewriteFisEntry("UPDTDoPatch", entry, row.start, row.size, row.datalen);
}

} // namespace

extern "C" int UPDTDoPatch(const FISENTRY *pEntries, int nEntries)
{
    if (pEntries == nullptr || nEntries <= 0) {
        UPDT_LOG_OP("parameter error ");
        return -1;
    }
    const int nRows = std::clamp(gnPartitions, 0, UPDT_PARTITION_ROWS);
    // Extents move and the plan is checked before the first write, so a
    // failure here leaves the flash as it was.
    if (!updt::FixedImagesFit(__func__, gPatchInfo, nRows))
        return -1;
    if (UPDTIsResizeNeeded(gPatchInfo, nRows) == 1) {
        UPDT_LOG_OP("NEED RESIZE THE PARTITION");
        if (ErrUPDTAdjustPartitionSize(gPatchInfo, nRows) == -1) {
            UPDT_LOG_OP("fail to resize");
            return -1;
        }
    }
    if (!updt::PlannedLayoutHolds(__func__, gPatchInfo, nRows, pEntries, nEntries))
        return -1;

    // Every byte is written once and read back once.
    uint64_t total = 0;
    for (int j = 0; j < nRows; ++j)
        if (gPatchInfo[j].fneedupdate == 1)
            total += gPatchInfo[j].datalen;
    gullFlashTotal = 2 * total;

    uint64_t doneBefore = 0; // bytes of the partitions already rewritten, twice
    for (int j = 0; j < nRows; ++j) {
        const PATCHINFO &row = gPatchInfo[j];
        if (row.fneedupdate != 1) {
            syslog(LOG_ERR, "%s: skip updating [%s]", __func__, row.part ? row.part : "");
            if (!KeptEntryMatches(row, pEntries, nEntries))
                return -1;
            continue;
        }
        const char *szDevice = SzUPDTGetDeviceByName(row.part);
        const int idx = GetIdxByName(row.part, pEntries, nEntries);
        if (szDevice == nullptr || row.file == nullptr || idx < 0) {
            UPDT_LOG_OP("fail to get device path");
            return -1;
        }
        if (ZELKMTDModifyPartitionSize(szDevice, row.start, row.size) != 0) {
            syslog(LOG_ERR, "%s: ZELKMTDModifyPartitionSize() fail", __func__);
            return -1;
        }
        bool written = false;
        for (size_t nTry = 0; nTry < kTries && !written; ++nTry) {
            // Each try counts from where this partition began, so a retry
            // never pushes the record past 100.
            gullFlashDone = doneBefore;
            updt::SetFlashProgress();
            written = TryRewrite(row, szDevice, nTry);
        }
        if (!written) {
            UPDT_LOG_AT("Try to Update [%s] %zd counts failed ...", szDevice,
                        static_cast<size_t>(kTries));
            return -1;
        }

        if (!updt::RewriteFisEntry(__func__, pEntries[idx], row.start, row.size, row.datalen))
            return -1;
        syslog(LOG_ERR, "%s: Finish updating [%s]", __func__, row.part);
        doneBefore += 2 * static_cast<uint64_t>(row.datalen);
    }

    // The request's answer is the kernel's word: the update counts only once
    // the directory reads back as planned, for every partition of the plan.
    std::vector<updt::EntryWant> plan;
    for (int j = 0; j < nRows && gPatchInfo[j].part != nullptr; ++j)
        plan.push_back({gPatchInfo[j].part, gPatchInfo[j].start, gPatchInfo[j].size,
                        gPatchInfo[j].datalen});
    return updt::DirectoryHolds(__func__, plan) ? 0 : -1;
}
