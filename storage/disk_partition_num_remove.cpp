/*
 * Copies a path up to its first digit, so "/dev/sda12" becomes "/dev/sda", and a path without
 * digits is copied whole.
 */
#include "zelk_disk.h"

#include <cstring>

#include "core/internal/log.h"

extern "C" int ZELKDiskPartitionNumRemove(const char *szPartPath, char *szDiskPath,
                                          size_t cbDiskPath)
{
    if (!szPartPath || !szDiskPath || cbDiskPath == 0) {
        YLOG_DEBUG("Bad parameters");
        return -1;
    }
    const std::size_t length = std::strlen(szPartPath);
    // The buffer must have room for the whole input, even though the result may be shorter.
    if (cbDiskPath < length + 1) {
        YLOG_ERR("buffer size of szDiskPath should be longer than string length of szPartPath");
        return -1;
    }
    const std::size_t keep = std::strcspn(szPartPath, "0123456789");
    std::memcpy(szDiskPath, szPartPath, keep);
    szDiskPath[keep] = '\0';
    return 0;
}
