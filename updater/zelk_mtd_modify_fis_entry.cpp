/*
 * Passes a directory entry rewrite to the driver as one ioctl on the given device. A null request
 * is refused before the device is opened.
 */
#include <cerrno>
#include <sys/ioctl.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "updater/internal/mtd_device.h"
#include "updater/internal/op_log.h"
#include "zelk_mtd.h"

// The record crosses to the kernel as raw bytes, so a field or padding that changes its size must
// stop the build.
static_assert(sizeof(FISENTRYMOD) == 28, "the rewrite request carries 28 bytes");

int ZELKMTDModifyFISEntry(const char *szDevice, const FISENTRYMOD *pMod)
{
    if (pMod == nullptr) {
        UPDT_LOG_OP("parameter error");
        return -1;
    }
    ylib::UniqueFd fd = updt::OpenMtdForRequest(__func__, __LINE__, szDevice);
    if (!fd.Valid())
        return -1;
    // The kernel only reads the record; the caller's stays untouched.
    FISENTRYMOD mod = *pMod;
    if (::ioctl(fd.Get(), ZELK_MTD_MODIFY_FIS, &mod) != 0) {
        syslog(LOG_ERR, "%s: Failed to set the mtd info of %s by ioctl, errno = %d\n", __func__,
               szDevice, errno);
        return -1;
    }
    return 0;
}
