/*
 * Makes a file-name ending from a device path by dropping "/dev/" and turning each slash into a
 * dot, so the result names no directory: "/dev/mapper/vg1" gives "mapper.vg1".
 */
#include "zelk_fs_progress.h"

#include <cstring>

#include "core/internal/log.h"

// Only device paths under /dev have a progress-file suffix.
extern "C" int FSIProgressFileSuffixGet(const char *szDevPath, char *szSuffix, size_t cbSuffix)
{
    if (!szDevPath || !szSuffix || cbSuffix == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (std::strncmp(szDevPath, "/dev/", 5) != 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *rest = szDevPath + 5;
    const std::size_t length = std::strlen(rest);
    if (length >= cbSuffix) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    // The bound includes length so that the terminating NUL is copied too.
    for (std::size_t i = 0; i <= length; ++i)
        szSuffix[i] = rest[i] == '/' ? '.' : rest[i];
    return 0;
}
