/*
 * Gives a partition a new start and size through one driver request; this call itself neither
 * erases nor copies any flash contents.
 */
#include <cerrno>
#include <sys/ioctl.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "updater/internal/mtd_device.h"
#include "zelk_mtd.h"

static_assert(sizeof(ZELKMTDEXTENT) == 8, "the extent request carries 8 bytes");

int ZELKMTDModifyPartitionSize(const char *szDevice, uint32_t start, uint32_t size)
{
    ylib::UniqueFd fd = updt::OpenMtdForRequest(__func__, __LINE__, szDevice);
    if (!fd.Valid())
        return -1;
    // Start comes first, then size: both are 32-bit, so swapped values would still compile.
    ZELKMTDEXTENT extent{start, size};
    if (::ioctl(fd.Get(), ZELK_MTD_SET_EXTENT, &extent) != 0) {
        syslog(LOG_ERR, "Failed to set the mtd info of %s by ioctl, errno = %d\n", szDevice,
               errno);
        return -1;
    }
    return 0;
}
