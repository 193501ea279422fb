/*
 * Copies a device's MEMGETINFO record into the caller's buffer. A larger buffer is zeroed whole
 * first, so the bytes behind the record read as zero.
 */
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>

#include "updater/internal/mtd_device.h"
#include "updater/internal/op_log.h"
#include "zelk_mtd.h"

// The ioctl writes a whole mtd_info_user whatever cbInfo says, so the size check below protects
// the buffer only while both sizes agree.
static_assert(sizeof(mtd_info_user) == ZELK_MTD_INFO_SIZE, "MEMGETINFO record is 32 bytes");

int ZELKMTDGetDeviceInfo(const char *szDevice, void *pInfo, int cbInfo)
{
    if (pInfo == nullptr || cbInfo < ZELK_MTD_INFO_SIZE) {
        UPDT_LOG_OP("parameter error");
        return -1;
    }
    ylib::UniqueFd fd = updt::OpenMtdToRead(__func__, __LINE__, szDevice);
    if (!fd.Valid())
        return -1;
    std::memset(pInfo, 0, static_cast<size_t>(cbInfo));
    if (::ioctl(fd.Get(), MEMGETINFO, pInfo) != 0) {
        UPDT_LOG_OP("fail to get mtd size, errno = %d", errno);
        return -1;
    }
    return 0;
}
