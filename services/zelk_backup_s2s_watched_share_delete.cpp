/*
 * Runs the S2S tool that takes a deleted share off the watched ones.
 */
#include "core/internal/log.h"
#include "services/internal/s2s.h"
#include "zelk_backup.h"

extern "C" int ZELKBackupS2SWatchedShareDelete(const ZELKSHARE *pShare)
{
    namespace s2s = zelk::services::s2s;
    if (pShare == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A system without S2S or without the tool has nothing to remove, which counts as success.
    if (!s2s::Supported() || !s2s::ToolPresent(ZELK_S2S_RM_WATCHED_SHARE)) return 0;
    const char *name = pShare->szName != nullptr ? pShare->szName : "";
    const int rc = s2s::RunTool(ZELK_S2S_RM_WATCHED_SHARE, name, pShare->szPath ? pShare->szPath : "",
                                s2s::EncryptedArg(*pShare), "1");
    // Only a negative result is a failure; a positive one from the tool is let through.
    if (rc < 0) {
        YLOG_ERR("Failed to remove S2S fake shares. shareName:[%s]  ret:[%d]", name, rc);
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    return 0;
}
