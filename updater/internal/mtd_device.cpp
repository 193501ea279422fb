/*
 * Opens MTD partitions for the flash operations and logs failures under the caller's operation
 * name and line. Both plain openers run the shared path check first and hand back an owning
 * descriptor; an invalid one is the only failure signal, so callers test Valid() before use.
 * OpenWholePartition builds on the read-write open and adds the range to work on.
 */
#include "updater/internal/mtd_device.h"
#include "core/internal/log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <syslog.h>

namespace updt {

namespace {

bool PathGiven(const char *szOp, int line, const char *szDevice)
{
    if (szDevice != nullptr)
        return true;
    syslog(LOG_ERR, "%s(%d): parameter error", szOp, line);
    return false;
}

} // namespace

ylib::UniqueFd OpenMtdToRead(const char *szOp, int line, const char *szDevice)
{
    if (!PathGiven(szOp, line, szDevice))
        return ylib::UniqueFd();
    ylib::UniqueFd fd(::open(szDevice, O_RDONLY | O_CLOEXEC));
    if (!fd.Valid())
        syslog(LOG_ERR, "%s(%d): fail to open mtd device, errno = %d", szOp, line, errno);
    return fd;
}

// Read-write because the MTD driver refuses erase requests on a descriptor without write access.
ylib::UniqueFd OpenMtdForRequest(const char *szOp, int line, const char *szDevice)
{
    if (!PathGiven(szOp, line, szDevice))
        return ylib::UniqueFd();
    ylib::UniqueFd fd(::open(szDevice, O_RDWR | O_CLOEXEC));
    if (!fd.Valid())
        syslog(LOG_ERR, "%s(%d): fail to open mtd device %s, errno = %d", szOp, line, szDevice,
               errno);
    return fd;
}

ylib::UniqueFd OpenWholePartition(const char *szOp, int line, const char *szDevice,
                                  erase_info_user *pRange)
{
    ylib::UniqueFd fd = OpenMtdForRequest(szOp, line, szDevice);
    if (!fd.Valid())
        return fd;
    mtd_info_user info;
    std::memset(&info, 0, sizeof(info));
    if (::ioctl(fd.Get(), MEMGETINFO, &info) != 0) {
        syslog(LOG_ERR, "%s(%d): Could not get MTD device info for %s, errno = %d", szOp, line,
               szDevice, errno);
        // The caller gets an empty descriptor and pRange stays as it was, so the range may be used
        // only after a valid return.
        return ylib::UniqueFd();
    }
    // The range is in bytes: a partition of size 0x20000 gives {0, 0x20000}, its full extent.
    pRange->start = 0;
    pRange->length = info.size;
    return fd;
}

} // namespace updt
