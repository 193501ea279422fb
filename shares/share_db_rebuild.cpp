#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "core/internal/log.h"
#include "zelk_share.h"

extern "C" int ZELKShareDBRebuild(void)
{
    char path[64];
    std::snprintf(path, sizeof path, "%s.%d", ZELK_SHARE_DB_TMP_PATH, static_cast<int>(getpid()));
    PZELKSHAREDB tmp = nullptr;
    if (ShareDBOpenFile(&tmp, path) < 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    int result = 0;
    // Readers never see a half-built live file: the finished one replaces it.
    if (rename(path, ZELK_SHARE_DB_PATH) != 0) {
        const int err = errno;
        YLOG_ERR("rename(%s, %s) = (%d)/%m", path, ZELK_SHARE_DB_PATH, err);
        YLIB_SET_ERR(err == EACCES ? YLIB_ERR_PERMISSION : YLIB_ERR_RENAME);
        result = -1;
    }
    ZELKShareDBClose(tmp);
    if (result != 0)
        unlink(path);
    return result;
}
