#include "storage/internal/progress_file.h"

#include "zelk_fs_progress.h"

namespace ylib::progress {

std::optional<std::string> ProgressFileOf(const char *prefix, const char *szDevPath)
{
    char suffix[256];
    if (FSIProgressFileSuffixGet(szDevPath, suffix, sizeof suffix) != 0)
        return std::nullopt;
    std::string path = std::string(prefix) + suffix;
    if (path.size() >= 256)
        return std::nullopt;
    return path;
}

} // namespace ylib::progress
