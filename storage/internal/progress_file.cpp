/*
 * Names a device's progress file, opens it by way of a checked descriptor and reads its first
 * line.
 */
#include "storage/internal/progress_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "core/internal/shared_folder.h"
#include "storage/internal/disk_io.h"
#include "zelk_fs_progress.h"

namespace ylib::progress {

std::optional<std::string> ProgressFileOf(const char *prefix, const char *szDevPath)
{
    char suffix[256];
    if (FSIProgressFileSuffixGet(szDevPath, suffix, sizeof suffix) != 0)
        return std::nullopt;
    std::string path = std::string(prefix) + suffix;
    // The limit counts the closing NUL, so 255 characters is the longest path.
    if (path.size() >= 256)
        return std::nullopt;
    return path;
}

UniqueFile OpenProgressFile(const std::string &path)
{
    UniqueFd fd = shared::OpenOwn(path.c_str(), O_RDONLY);
    if (!fd.Valid())
        return {};
    UniqueFile fp(fdopen(fd.Get(), "r"));
    // The stream now owns the descriptor; without the release it would be closed twice. When
    // fdopen fails, fd still closes it.
    if (fp)
        fd.Release();
    return fp;
}

std::optional<std::string> ProgressFirstLine(const std::string &path, std::size_t maxChars)
{
    UniqueFile fp = OpenProgressFile(path);
    if (!fp)
        return std::nullopt;
    return disk::FirstLine(fp.Get(), maxChars);
}

} // namespace ylib::progress
