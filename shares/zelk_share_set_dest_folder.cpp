#include "zelk_share.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "core/internal/tree_remove.h"
#include "shares/internal/share_move_areas.h"
#include "shares/volume_path.h"

extern "C" int ZELKShareSetDestFolder(const char *szPath, int blKeep, mode_t mode)
{
    if (szPath == nullptr || szPath[0] == '\0' || !zelk::share::IsNormalVolumePath(szPath)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    struct stat st {};
    // lstat: a link at the path is no folder to keep or to empty; the
    // mkdir below then fails on it and nothing is followed.
    if (lstat(szPath, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (blKeep != 0)
            return 0;
        if (!ylib::tree::RemoveTree(szPath)) {
            YLOG_ERR("Failed to rmdir : %s", szPath);
            YLIB_SET_ERR(ZELK_ERR_SHARE_CLEAN);
            return -1;
        }
    }
    if (mkdir(szPath, 0700) != 0 || !zelk::share::move::ChmodFolder(szPath, mode)) {
        const int err = errno;
        YLOG_ERR("Failed to mkdir : %s , reason=%s", szPath, std::strerror(err));
        YLIB_SET_ERR(err == ENOSPC ? YLIB_ERR_NO_SPACE : YLIB_ERR_MKDIR);
        return -1;
    }
    return 0;
}
