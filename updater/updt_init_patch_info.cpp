/*
 * Fills the rows of gPatchInfo from the image files and the flash directory's entries, deciding
 * for each row whether its partition is rewritten or kept. InitPatchInfo first sets
 * gEraseBlockSize, on which the block counts rest, then measures the flash to be shared, then
 * fills the rows and checks that the new images fit together. UPDTDoPatch works from the same
 * table, so the plan has to be made before it runs.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "updater.h"
#include "updater/internal/boot_loader.h"
#include "updater/internal/erase_blocks.h"
#include "updater/internal/op_log.h"
#include "updater/internal/part_name.h"
#include "updt_patchinfo.h"

namespace {

constexpr const char *kFisDirectory = "FIS Directory";
constexpr const char *kKernel = "zImage";
// Matched against row.file with strcmp, so only this exact spelling, without a folder, takes the
// boot loader's path.
constexpr const char *kBootLoaderImage = "RedBoot.msys";
// The operation the log lines speak for.
constexpr const char *kOp = "UPDTInitPatchInfo";

} // namespace

namespace updt {

// Rows are filled in place as the loop goes, so after an answer other than Made the earlier rows
// may already be changed. The table is a plan only when the answer is Made.
PatchPlan InitPatchInfo(const FISENTRY *pEntries, int nEntries)
{
    if (pEntries == nullptr || nEntries <= 0) {
        UPDT_LOG_OP_AS(kOp, "parameter error ");
        return PatchPlan::Failed;
    }
    const char *szFisDevice = SzUPDTGetDeviceByName(kFisDirectory);
    mtd_info_user info;
    if (szFisDevice == nullptr || ZELKMTDGetDeviceInfo(szFisDevice, &info, sizeof(info)) != 0) {
        UPDT_LOG_OP_AS(kOp, "fail to get device info");
        return PatchPlan::Failed;
    }
    gEraseBlockSize = info.erasesize;
    // The flash size check at the end divides by this value.
    if (gEraseBlockSize == 0) {
        UPDT_LOG_OP_AS(kOp, "gEraseBlockSize == 0");
        return PatchPlan::Failed;
    }

    // The flash that the movable partitions may share runs from the kernel
    // to the end of the directory; a later entry of a name wins.
    uint32_t ulAddrFis = 0, ulSizeFis = 0, ulAddrKernel = 0;
    for (int i = 0; i < nEntries; ++i) {
        if (updt::FisEntryNameIs(pEntries[i], kFisDirectory)) {
            ulAddrFis = pEntries[i].flash_base;
            ulSizeFis = pEntries[i].size;
        } else if (updt::FisEntryNameIs(pEntries[i], kKernel)) {
            ulAddrKernel = pEntries[i].flash_base;
        }
    }
    uint64_t flashSize = 0;
    // The kernel must lie below the directory, or the unsigned subtraction would wrap round. With
    // the kernel at 0x80000 and a directory of 0x20000 bytes at 0x7C0000, the result is 0x740000 +
    // 0x20000 = 0x760000. Without a directory entry ulSizeFis stays 0 and the plan fails below.
    if (ulSizeFis != 0 && ulAddrKernel < ulAddrFis) {
        flashSize = static_cast<uint64_t>(ulAddrFis - ulAddrKernel) + ulSizeFis;
    } else {
        UPDT_LOG_OP_AS(kOp, "ulAddrMtd7 = %lx, ulAddrMtd0 = %lx, ulSizeMtd7 = %lx",
                    static_cast<unsigned long>(ulAddrFis), static_cast<unsigned long>(ulAddrKernel),
                    static_cast<unsigned long>(ulSizeFis));
    }
    if (flashSize == 0) {
        UPDT_LOG_OP_AS(kOp, "flashsize == 0");
        return PatchPlan::Failed;
    }
    syslog(LOG_ERR, "flashsize = 0x%08X, eraseblock = 0x%08X", static_cast<unsigned>(flashSize),
           gEraseBlockSize);

    uint64_t totalBlocks = 0;
    // Keeps the loop inside the table whatever gnPartitions holds; a negative count gives no rows.
    int rows = std::clamp(gnPartitions, 0, UPDT_PARTITION_ROWS);
    for (int i = 0; i < rows; ++i) {
        PATCHINFO &row = gPatchInfo[i];
        int idx = GetIdxByName(row.part, pEntries, nEntries);
        // Each row needs a directory entry, even one whose file is absent, because a kept
        // partition is described from its entry.
        if (idx < 0) {
            UPDT_LOG_OP_AS(kOp, "get idx of partition %d [%s] fail", i, row.part ? row.part : "");
            return PatchPlan::Failed;
        }
        const FISENTRY &entry = pEntries[idx];
        uint64_t nBlocks = 0;
        struct stat st;
        if (row.file == nullptr || ::stat(row.file, &st) != 0) {
            UPDT_LOG_OP_AS(kOp, "file [%s] not included in the patch package ", row.file ? row.file : "");
            // A missing image is no error: the partition is kept, and nBlocks stays 0.
            UPDTKeepPartitionInfo(&row, &entry);
        } else {
            row.datalen = static_cast<uint32_t>(st.st_size);
            // Images other than the boot loader get the fixed answer "changed", so they are
            // rewritten without a comparison.
            const bool isBootLoader = std::strcmp(row.file, kBootLoaderImage) == 0;
            const BootLoaderAnswer boot =
                isBootLoader ? CompareBootLoader(&row, 0) : BootLoaderAnswer{1, false};
            // Stops the whole plan with an answer of its own, before the row is marked for
            // rewriting.
            if (boot.copyShort) {
                UPDT_LOG_OP_AS(kOp, "the copy of [%s] to compare with [%s] is short: it cannot be rewritten",
                            row.file, row.part);
                return PatchPlan::BootLoaderCopyShort;
            }
            // A negative answer is treated like 0: the boot loader is rewritten only when it is
            // known to differ.
            if (boot.changed <= 0) {
                syslog(LOG_ERR, "Skipping %s due to the checksum matches", row.file);
                // The partition holds the image, padded as erased flash:
                // its entry is to record the image's length, whatever it
                // says now (an earlier run may have written the image and
                // been stopped before it rewrote the entry). A doubt keeps
                // the entry as it is.
                FISENTRY kept = entry;
                if (boot.same)
                    kept.data_length = static_cast<uint32_t>(st.st_size);
                UPDTKeepPartitionInfo(&row, &kept);
            } else {
                // Counted from the file's full size, so an image beyond
                // 32 bits fails the flash size check below.
                nBlocks = updt::BlocksNeeded(static_cast<uint64_t>(st.st_size), gEraseBlockSize);
                // The extent is still the old one here, even if the image is larger; UPDTDoPatch
                // has extents moved before its first write.
                row.start = entry.flash_base;
                row.size = entry.size;
                // Blocks to spare, below zero when the partition is too small: 16 blocks with an
                // image that needs 18 give -2. The signed casts keep that from wrapping round.
                row.balance = static_cast<int32_t>(
                    static_cast<int64_t>(updt::BlocksOf(row.size, gEraseBlockSize)) -
                    static_cast<int64_t>(nBlocks));
                row.adjust = 0;
                row.fneedupdate = 1;
            }
        }
        syslog(LOG_ERR,
               "PATCHINFO: part[%s] file[%s] start = [0x%08X] size[0x%d] datalen=[0x%08lX] "
               "nblock[%d] balance[%d] fneedupdate[%d]",
               row.part, row.file ? row.file : "", row.start, static_cast<int>(row.size),
               static_cast<unsigned long>(row.datalen), static_cast<int>(nBlocks), row.balance,
               row.fneedupdate);
        totalBlocks += nBlocks;
    }
    // Kept rows added 0, so this is the sum of the images to be written. An image larger than its
    // own partition can pass, since only the total counts here. The division rounds down, so a
    // part of a block at the end is not counted as room.
    if (totalBlocks > flashSize / gEraseBlockSize) {
        UPDT_LOG_OP_AS(kOp, "the binary size exceeds flash size limit(total = %d)",
                    static_cast<int>(totalBlocks));
        return PatchPlan::Failed;
    }
    return PatchPlan::Made;
}

} // namespace updt

// Folds Failed and BootLoaderCopyShort into -1; a caller that must tell them apart uses
// updt::InitPatchInfo.
int UPDTInitPatchInfo(const FISENTRY *pEntries, int nEntries)
{
    return updt::InitPatchInfo(pEntries, nEntries) == updt::PatchPlan::Made ? 0 : -1;
}
