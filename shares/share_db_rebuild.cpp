#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "zelk_share.h"

extern "C" int ZELKShareDBRebuild(void)
{
    // Rebuilds that were killed leave their temporary base for good: those
    // whose process is gone are removed first.
    ylib::shared::RemoveDeadTemporaries("/tmp", ".db.zelkshare.tmp",
                                        [](std::string_view rest) { return rest.empty(); });
    char path[64];
    std::snprintf(path, sizeof path, "%s.%d", ZELK_SHARE_DB_TMP_PATH, static_cast<int>(getpid()));
    PZELKSHAREDB tmp = nullptr;
    if (ShareDBOpenFile(&tmp, path) < 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    int result = 0;
    // Readers never see a half-built live file: the finished one replaces it.
    // Anything but a file at the live name (another user's folder would
    // refuse every rename) is set aside first.
    if (ylib::SyncAndRenameIntoPlace(path, ZELK_SHARE_DB_PATH, ylib::AtTarget::SetAside) != 0) {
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
