/*
 * Prepares gPatchInfo for UPDTMSysDoPatch by pairing each row with the flash entry of the same
 * index. A row whose file is found takes the file's length and is marked for update; the others
 * keep the data length of the flash and are not marked. The balance of each row then tells whether
 * its partition is big enough, and the sum of all blocks whether the flash is. On failure of that
 * last check the rows have already been overwritten.
 */
#include <cstdint>
#include <sys/stat.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "updater/internal/erase_blocks.h"
#include "updater/internal/msys_flash.h"
#include "updater/internal/op_log.h"
#include "updt_flash.h"
#include "updt_patchinfo.h"

extern "C" int UPDTMSysInitPatchInfo(const FISENTRY *pEntries, int nEntries)
{
    const int rows = updt::MsysRows();
    if (pEntries == nullptr || nEntries <= 0 || nEntries < rows) {
        UPDT_LOG_OP("parameter error ");
        return -1;
    }
    // Set before the loop, since the block counts below are divided up by this size;
    // UPDTKeepPartitionInfo also refuses to work while it is 0.
    gEraseBlockSize = UPDT_MSYS_BLOCK_SIZE;
    syslog(LOG_ERR, "Available flash units = %d blocks, eraseblock = %d bytes",
           static_cast<int>(UPDT_MSYS_FLASH_UNITS), static_cast<int>(gEraseBlockSize));

    // Every row counts the blocks its data takes, kept or rewritten: the
    // layout gives the whole flash to these partitions.
    uint64_t totalBlocks = 0;
    for (int i = 0; i < rows; ++i) {
        PATCHINFO &row = gPatchInfo[i];
        const FISENTRY &entry = pEntries[i];
        uint64_t nBlocks = 0;
        struct stat st;
        if (row.file == nullptr || ::stat(row.file, &st) != 0) {
            UPDT_LOG_OP("file [%s] not included in the patch package ", row.file ? row.file : "");
            row.datalen = entry.data_length;
            nBlocks = updt::BlocksNeeded(row.datalen, gEraseBlockSize);
            row.fneedupdate = 0;
        } else {
            // Counted from the file's full size, so an image beyond 32 bits
            // fails the flash size check below.
            row.datalen = static_cast<uint32_t>(st.st_size);
            // For a file of 4294967297 bytes the 32-bit datalen above holds 1, while this count
            // still covers the whole file.
            nBlocks = updt::BlocksNeeded(static_cast<uint64_t>(st.st_size), gEraseBlockSize);
            row.fneedupdate = 1;
        }
        row.start = entry.flash_base;
        row.size = entry.size;
        // A partition of 10 blocks whose data takes 12 gets -2, and one negative row is enough for
        // UPDTIsResizeNeeded to ask for a re-partition.
        row.balance =
            static_cast<int32_t>(static_cast<int64_t>(updt::BlocksOf(row.size, gEraseBlockSize)) -
                                 static_cast<int64_t>(nBlocks));
        row.adjust = 0;
        syslog(LOG_ERR,
               "PATCHINFO: partition[%s] file[%s] start = [0x%08X] size[0x%d] datalen=[0x%08lX] "
               "nblock[%d] balance[%d] fneedupdate[%d]",
               row.part ? row.part : "", row.file ? row.file : "", row.start,
               static_cast<int>(row.size), static_cast<unsigned long>(row.datalen),
               static_cast<int>(nBlocks), row.balance, row.fneedupdate);
        totalBlocks += nBlocks;
    }
    // A single row may outgrow its partition, as blocks can be moved between partitions, but the
    // sum cannot outgrow the flash.
    if (totalBlocks > UPDT_MSYS_FLASH_UNITS) {
        UPDT_LOG_OP("the binary size exceeds flash size limit(total = %d blocks)",
                    static_cast<int>(totalBlocks));
        return -1;
    }
    return 0;
}
