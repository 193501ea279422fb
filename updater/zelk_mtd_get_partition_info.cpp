/*
 * Walks a flash directory entry by entry up to its end mark, counting the entries and decoding
 * them if an array is given. With a null array it only counts, so a caller can size its buffer
 * from *pcbSize first. The size is stored only on success.
 */
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unistd.h>

#include "updater/internal/fis_codec.h"
#include "updater/internal/op_log.h"
#include "updater/internal/mtd_device.h"
#include "zelk_mtd.h"

static_assert(sizeof(FISENTRY) == ZELK_FIS_ENTRY_SIZE, "a decoded entry keeps the 256-byte stride");

int ZELKMTDGetPartitionInfo(const char *szDevice, FISENTRY *pEntries, int cbEntries, int *pcbSize)
{
    if (pcbSize == nullptr || (pEntries != nullptr && cbEntries <= 0)) {
        UPDT_LOG_OP("parameter error");
        return -1;
    }
    ylib::UniqueFd fd = updt::OpenMtdToRead(__func__, __LINE__, szDevice);
    if (!fd.Valid())
        return -1;
    // Counted in 64 bits: a directory that never ends on a large device must
    // fail, not wrap the byte count.
    int64_t nEntries = 0;
    for (;;) {
        uint8_t raw[ZELK_FIS_ENTRY_SIZE];
        std::memset(raw, 0, sizeof(raw));
        ssize_t got = ::read(fd.Get(), raw, sizeof(raw));
        // The end mark must be found: running out of device first is a failure, logged with errno
        // 0.
        if (got != static_cast<ssize_t>(sizeof(raw))) {
            UPDT_LOG_OP("failed to read from %s(errno = %d)", szDevice, got < 0 ? errno : 0);
            return -1;
        }
        // Tested before counting, so the mark is in neither the count nor the size.
        if (raw[0] == FIS_END_MARK)
            break;
        ++nEntries;
        // 8388607 entries still fit an int byte count; one more makes 2147483648 and fails.
        if (nEntries * ZELK_FIS_ENTRY_SIZE > INT_MAX) {
            UPDT_LOG_OP("not enough memory");
            return -1;
        }
        if (pEntries != nullptr) {
            // With cbEntries 512, two entries fit and a third, needing 768, fails; the two already
            // decoded stay in the array.
            if (nEntries * ZELK_FIS_ENTRY_SIZE > cbEntries) {
                UPDT_LOG_OP("not enough memory");
                return -1;
            }
            FisDecodeEntry(raw, &pEntries[nEntries - 1]);
        }
    }
    *pcbSize = static_cast<int>(nEntries * ZELK_FIS_ENTRY_SIZE);
    return static_cast<int>(nEntries);
}
