/*
 * Formats the whole flash device and then lays out its partitions from the given block counts. The
 * order matters: a failure of the second request returns -1 with the flash already formatted, so
 * the caller must treat the old content as lost.
 */
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>

#include "core/internal/fd.h"
#include "updater/internal/op_log.h"
#include "updt_flash.h"

extern "C" int UPDTMSysFormat(const uint32_t *pBlocks, int nBlocks)
{
    if (pBlocks == nullptr || nBlocks != UPDT_MSYS_PARTITIONS) {
        UPDT_LOG_OP("parameter error");
        return -1;
    }
    ylib::UniqueFd fd(::open(UPDT_MSYS_DEVICE, O_RDWR | O_CLOEXEC));
    if (!fd.Valid()) {
        UPDT_LOG_OP("failed to open /dev/mtd0, errno = %d", errno);
        return -1;
    }
    uint32_t units = UPDT_MSYS_FLASH_UNITS;
    if (::ioctl(fd.Get(), ZELK_MTD_MSYS_FORMAT, &units) != 0) {
        UPDT_LOG_OP("failed to format, errno = %d", errno);
        return -1;
    }
    // The request gets a local copy, so the caller's const array is never handed to the driver.
    uint32_t blocks[UPDT_MSYS_PARTITIONS];
    std::memcpy(blocks, pBlocks, sizeof blocks);
    if (::ioctl(fd.Get(), ZELK_MTD_MSYS_PARTITION, blocks) != 0) {
        UPDT_LOG_OP("failed to partition, errno = %d", errno);
        return -1;
    }
    return 0;
}
