#include "zelk_fs_progress.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/progress_file.h"

namespace {

// Tries at most this often, one second apart, whether or not a resize2fs
// runs: a tool that hangs without writing its file never holds the caller.
constexpr int kExpandTries = 5;

// One reading of the file: 0 with the percentage, -1 (0.0) when there is
// none or it is not a percentage.
int ReadExpandPercent(const std::string &path, float &percent)
{
    percent = 0.0f;
    const auto line = ylib::progress::ProgressFirstLine(path, 7);
    if (!line)
        return -1;
    const double value = std::atof(line->c_str());
    if (std::isnan(value) || value < 0.0) {
        YLOG_ERR("percent is illegal after fget and atof, progress file %s, percent=%f, "
                 "errno=%m",
                 path.c_str(), value);
        return -1;
    }
    percent = static_cast<float>(value);
    return 0;
}

} // namespace

extern "C" int ZELKFSExpandProgressGet(const char *szDevPath, float *pPercent)
{
    if (!szDevPath || !pPercent) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *pPercent = 0.0f;
    const auto path = ylib::progress::ProgressFileOf("/tmp/resize2fs.progress.", szDevPath);
    if (!path)
        return -1;
    for (int attempt = 1;; ++attempt) {
        float percent = 0.0f;
        const int result = ReadExpandPercent(*path, percent);
        *pPercent = percent;
        if (result == 0 || attempt == kExpandTries)
            return result;
        ::sleep(1);
    }
}
