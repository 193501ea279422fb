/*
 * Locks or unlocks a whole MTD partition with one ioctl over the range the open helper fills in.
 */
#include <cerrno>
#include <sys/ioctl.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "updater/internal/mtd_device.h"
#include "zelk_mtd.h"

int ZELKMTDILock(const char *szDevice, int fLock)
{
    erase_info_user range;
    ylib::UniqueFd fd = updt::OpenWholePartition(__func__, __LINE__, szDevice, &range);
    if (!fd.Valid())
        return -1;
    // Only 1 locks; any other value, 2 or -1 included, unlocks.
    if (::ioctl(fd.Get(), fLock == 1 ? MEMLOCK : MEMUNLOCK, &range) != 0) {
        syslog(LOG_ERR, "Could not lock/unlock MTD device: %s, errno = %d\n", szDevice, errno);
        return -1;
    }
    return 0;
}
