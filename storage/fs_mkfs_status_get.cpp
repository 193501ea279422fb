/*
 * Reads how far a mkfs run has come from the "done/total" on the first line of its progress file.
 * The file's path is derived from the device path. Both outputs are written only after both
 * numbers were read, so a failure leaves them untouched.
 */
#include "zelk_fs_progress.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "storage/internal/progress_file.h"

namespace {
// The counts are unsigned 32-bit, as the file's writer keeps them: a larger
// text saturates.
unsigned long long AsMkfsCount(unsigned long value)
{
    // With a 64-bit long, 4294967296 comes back as 4294967295.
    return value > UINT32_MAX ? UINT32_MAX : value;
}
} // namespace

extern "C" int ZELKFSMkfsStatusGet(const char *szDevPath, unsigned long long *pullDone,
                                   unsigned long long *pullTotal)
{
    if (!szDevPath || !pullDone || !pullTotal) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto path = ylib::progress::ProgressFileOf("/tmp/mkfs.progress.", szDevPath);
    if (!path) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFile fp = ylib::progress::OpenProgressFile(*path);
    if (!fp) {
        // errno must be looked at before another call can change it; it separates a file that is
        // not there from one that would not open.
        YLIB_SET_ERR(errno == ENOENT ? YLIB_ERR_NOT_EXIST : YLIB_ERR_OPEN);
        YLOG_DEBUG("Failed to open file: %s , errno : %m", path->c_str());
        return -1;
    }
    // Starts empty so that the error message has a valid text when fgets reads nothing.
    char line[64] = "";
    unsigned long done = 0, total = 0;
    if (std::fgets(line, sizeof line, fp.Get()) == nullptr ||
        std::sscanf(line, "%lu/%lu", &done, &total) != 2) {
        YLIB_SET_ERR(YLIB_ERR_KILL);
        YLOG_ERR("Failed to sscanf '%s' from file: %s , errno : %m", line, path->c_str());
        return -1;
    }
    *pullDone = AsMkfsCount(done);
    *pullTotal = AsMkfsCount(total);
    return 0;
}
