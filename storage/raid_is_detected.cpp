/*
 * Asks the md driver for array information through an opened device: 1 when it answers, 0 when
 * there is no array, -1 on an error.
 */
#include "zelk_raid.h"

#include <fcntl.h>
#include <linux/major.h>
#include <linux/raid/md_u.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "storage/internal/raid_md.h"

extern "C" int ZELKRaidIsDetected(const char *szPath)
{
    if (szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFd fd(::open(szPath, O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        YLOG_DEBUG("Failed to open %s, errno=%m", szPath);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    mdu_array_info_t info {};
    if (ylib::raid::RaidIoctlInfo(fd.Get(), &info) == 0)
        return 1;
    // The error code left by RaidIoctlInfo separates a device without an array from a failed
    // query, so nothing may change it in between.
    if (YLIBCErrorGetCode() == YLIB_ERR_MISSING)
        return 0;
    YLOG_DEBUG("Failed to ioctl %s, errno=0X%X", szPath, YLIBCErrorGetCode());
    return -1;
}
