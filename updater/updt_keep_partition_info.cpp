/*
 * Fills a row from its directory entry for a partition that keeps its present content: place, size
 * and data length are copied, and the update flag is cleared. The balance is the blocks the
 * partition has minus the blocks its data needs.
 */
#include "updater/internal/erase_blocks.h"
#include "updater/internal/op_log.h"
#include "updt_patchinfo.h"

int UPDTKeepPartitionInfo(PATCHINFO *pRow, const FISENTRY *pEntry)
{
    if (pRow == nullptr || pEntry == nullptr || gEraseBlockSize == 0) {
        UPDT_LOG_OP("parameter error");
        return -1;
    }
    pRow->start = pEntry->flash_base;
    pRow->size = pEntry->size;
    pRow->datalen = pEntry->data_length;
    // Subtracted as signed 64-bit numbers, so a shortage comes out negative instead of wrapping: 3
    // blocks held and 5 needed give -2.
    pRow->balance = static_cast<int32_t>(
        static_cast<int64_t>(updt::BlocksOf(pRow->size, gEraseBlockSize)) -
        static_cast<int64_t>(updt::BlocksNeeded(pRow->datalen, gEraseBlockSize)));
    pRow->adjust = 0;
    pRow->fneedupdate = 0;
    return 0;
}
