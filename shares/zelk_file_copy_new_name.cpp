/*
 * Finds a free name by trying " (1)" to " (98)" before the extension, leaving the first one that
 * lstat reports as ENOENT in szOut.
 */
#include "zelk_file_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "core/internal/log.h"

extern "C" int ZELKFileCopyNewName(const char *szPath, char *szOut, int cbOut)
{
    if (szPath == nullptr || szOut == nullptr || cbOut <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string path(szPath);
    const std::size_t slash = path.rfind('/');
    // A dot counts only inside the last path part: "/a.b/c" has its dot at 2, below nameAt 5, so
    // the result is "/a.b/c (1)", while "/d/x.gz" gives "/d/x (1).gz".
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A leading "." starts a hidden name, not an extension.
    const bool hasExt = dot != std::string::npos && dot > nameAt;
    const std::string stem = hasExt ? path.substr(0, dot) : path;
    const std::string ext = hasExt ? path.substr(dot + 1) : std::string();
    for (int n = 1; n <= 98; ++n) {
        const int len = hasExt ? std::snprintf(szOut, static_cast<size_t>(cbOut), "%s (%d).%s",
                                               stem.c_str(), n, ext.c_str())
                               : std::snprintf(szOut, static_cast<size_t>(cbOut), "%s (%d)",
                                               stem.c_str(), n);
        // snprintf returns the length it needed, so len >= cbOut means a name cut short, which
        // must not be tested.
        if (len < 0 || len >= cbOut) {
            szOut[0] = '\0';
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
        struct stat st {};
        if (lstat(szOut, &st) != 0 && errno == ENOENT) // a dangling link is taken too
            return 0;
    }
    return -1;
}
