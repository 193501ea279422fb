#include <cstdint>
#include <strings.h>

#include "updater/internal/op_log.h"
#include "updt_patchinfo.h"

namespace {

// The boot loader moves with the others but never gives a block away.
bool CanDonate(const PATCHINFO &row)
{
    return row.part != nullptr && UPDTIsFixedPartition(row.part) == 0 &&
           (row.file == nullptr || ::strcasecmp(row.file, "RedBoot.msys") != 0);
}

// The movable row with the most spare blocks (the first on a tie), or -1.
int ChooseDonor(const PATCHINFO *pRows, int nRows, int receiver)
{
    int donor = -1;
    for (int j = 0; j < nRows; ++j) {
        if (j == receiver || !CanDonate(pRows[j]))
            continue;
        if (donor < 0 || pRows[j].balance > pRows[donor].balance)
            donor = j;
    }
    return donor;
}

} // namespace

int ErrUPDTAdjustPartitionSize(PATCHINFO *pRows, int nRows)
{
    if (pRows == nullptr || nRows <= 0) {
        UPDT_LOG_OP("parameter error");
        return -1;
    }
    for (int i = 0; i < nRows; ++i) {
        while (pRows[i].balance < 0) {
            int donor = ChooseDonor(pRows, nRows, i);
            if (donor < 0 || pRows[donor].balance <= 0) {
                UPDT_LOG_OP("negative balance");
                return -1;
            }
            --pRows[donor].balance;
            --pRows[donor].adjust;
            ++pRows[i].balance;
            ++pRows[i].adjust;
        }
    }

    // The movable partitions lie back to back in table order: each one moves
    // by the blocks that the movable ones before it gained or gave away.
    int64_t shift = 0;
    for (int i = 0; i < nRows && pRows[i].part != nullptr; ++i) {
        PATCHINFO &row = pRows[i];
        if (UPDTIsFixedPartition(row.part))
            continue;
        if (row.adjust != 0 || shift != 0) {
            row.start = static_cast<uint32_t>(row.start + shift * gEraseBlockSize);
            row.size = static_cast<uint32_t>(row.size + static_cast<int64_t>(row.adjust) * gEraseBlockSize);
            row.fneedupdate = 1;
            shift += row.adjust;
        }
    }
    return 0;
}
