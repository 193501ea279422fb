#include "ylib_fs.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "core/internal/program_reader.h"

namespace {
constexpr size_t kEncodedMax = 8192; // room the escaped path was given
constexpr size_t kDuLineMax = 4128;
} // namespace

extern "C" long long ZELKFSGetDirSize(const char *szPath)
{
    if (!szPath) {
        syslog(LOG_ERR, "%s(%d)bad parameter", __func__, __LINE__);
        return 0;
    }
    // The disk-usage tool is started directly with the path as one argument,
    // so no shell ever reads the path; the old length limit stays.
    if (strlen(szPath) * 2 + 1 > kEncodedMax) {
        syslog(LOG_ERR, "%s(%d)Failed to encode param for /usr/bin/du -sk %s", __func__,
               __LINE__, szPath);
        return 0;
    }
    const std::string shown = std::string("/usr/bin/du -slk ") + szPath;
    // "--": a path that begins with "-" is a path, not an option.
    ylib::child::ProgramReader du({"/usr/bin/du", "-slk", "--", szPath});
    if (!du.Stream()) {
        syslog(LOG_ERR, "%s(%d)Cannot allocate memory for 'popen'", __func__, __LINE__);
        return 0;
    }
    std::string line;
    long long size = 0;
    if (!du.ReadLine(line, kDuLineMax)) {
        syslog(LOG_ERR, "%s(%d)failed to get string from popen(%s)", __func__, __LINE__,
               shown.c_str());
    } else if (!isdigit(static_cast<unsigned char>(line[0]))) {
        syslog(LOG_ERR, "%s(%d)failed to get size by popen(%s), maybe error occurred, result=%s",
               __func__, __LINE__, shown.c_str(), line.c_str());
    } else {
        // A count of kilobytes that does not fit the result in bytes is
        // refused, not wrapped into a small or negative size.
        errno = 0;
        const long long kib = strtoll(line.c_str(), nullptr, 10);
        if (errno == ERANGE || kib > LLONG_MAX / 1024)
            syslog(LOG_ERR, "%s(%d)size of %s too large, result=%s", __func__, __LINE__,
                   szPath, line.c_str());
        else
            size = kib * 1024;
    }
    du.Close();
    return size;
}
