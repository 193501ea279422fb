/*
 * Answers 1 for a directory, 0 for a path that is missing or something else, and -1 for a bad
 * argument or another stat failure.
 */
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "zelk_share.h"

extern "C" int ZELKShareCheckFolderState(const char *szPath)
{
    if (szPath == nullptr || std::strlen(szPath) < 2 || szPath[0] != '/') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    struct stat st {};
    if (stat(szPath, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    return S_ISDIR(st.st_mode) ? 1 : 0;
}
