/*
 * Joins a disk name and a partition number into a bare name without the folder: both "/dev/sda"
 * and "sda" with 1 give "sda1". Numbers start at 1, and names beginning with "zelkboot" are
 * refused.
 */
#include "zelk_disk.h"

#include <cstring>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

extern "C" int ZELKDiskDevicePartitionNameGet(const char *szDisk, int n, char *szBuf,
                                              size_t cbBuf)
{
    if (!szDisk || !szBuf || cbBuf == 0 || n < 1) {
        YLOG_ERR("out put szPartitionPath can not be NULL and path length can't be zero");
        return -1;
    }
    // The skip is capped at the string's length, so a bare "/dev" does not step past its
    // terminator.
    if (std::strncmp(szDisk, "/dev", 4) == 0)
        szDisk += std::strlen(szDisk) < 5 ? std::strlen(szDisk) : 5;
    if (std::strncmp(szDisk, "zelkboot", 8) == 0) {
        YLOG_ERR("we don't generate zelkboot partition name here");
        return -1;
    }
    if (!ylib::disk::FormatInto(szBuf, cbBuf, "%s%d", szDisk, n)) {
        YLOG_ERR("partition name of %s does not fit in %zu bytes", szDisk, cbBuf);
        return -1;
    }
    return 0;
}
