/*
 * Reports 1 when the disk's sysfs state begins with "running".
 */
#include "zelk_disk.h"

#include <cstring>
#include <string>

#include "storage/internal/disk_io.h"

extern "C" int ZELKDiskIsRunning(const char *szDevPath)
{
    if (!szDevPath || std::strlen(szDevPath) <= 5)
        return 0;
    // The first five characters are dropped as "/dev/" without being compared, so callers must
    // pass a full device path.
    const auto state = ylib::disk::FirstLine(
        "/sys/block/" + std::string(szDevPath + 5) + "/device/state", 1023);
    return state && state->rfind("running", 0) == 0 ? 1 : 0;
}
