/*
 * Erases a whole MTD partition with one MEMERASE request. The open helper also fills in the range
 * to erase, so the range is used only after the open succeeded.
 */
#include <cerrno>
#include <sys/ioctl.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "updater/internal/mtd_device.h"
#include "zelk_mtd.h"

int ZELKMTDErasePartition(const char *szDevice)
{
    erase_info_user range;
    ylib::UniqueFd fd = updt::OpenWholePartition(__func__, __LINE__, szDevice, &range);
    if (!fd.Valid())
        return -1;
    if (::ioctl(fd.Get(), MEMERASE, &range) != 0) {
        syslog(LOG_ERR, "Could not erase MTD device: %s, errno = %d\n", szDevice, errno);
        return -1;
    }
    return 0;
}
