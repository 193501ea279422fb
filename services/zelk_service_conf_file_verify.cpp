#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "zelk_service.h"

int ZELKServiceConfFileVerify(const char *szFile, const char *szFolder)
{
    if (szFile == nullptr || szFile[0] == '\0' || szFolder == nullptr || szFolder[0] == '\0') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *slash = std::strrchr(szFile, '/');
    const char *base = slash != nullptr ? slash + 1 : szFile;
    // The copy lands at "<folder>/<base name>": a name that is no file name
    // would land on the folder itself or its parent.
    if (base[0] == '\0' || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    struct stat st {};
    if (::stat(szFile, &st) != 0) {
        YLIB_SET_ERR(YLIB_ERR_NOT_EXIST);
        return -1;
    }
    char target[4096];
    const int len = std::snprintf(target, sizeof target, "%s/%s", szFolder, base);
    if (len < 0 || static_cast<std::size_t>(len) >= sizeof target) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (::lstat(target, &st) == 0) {
        YLIB_SET_ERR(YLIB_ERR_EXISTS);
        return -1;
    }
    return 0;
}
