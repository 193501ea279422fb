/*
 * Brings the S2S watched shares in line with a changed share. A different storage path means
 * removing the old share and adding the new one. With the path unchanged, only a switched
 * auto-decrypt flag leads to a sync.
 */
#include "core/internal/log.h"
#include "services/internal/s2s.h"
#include "zelk_backup.h"

extern "C" int ZELKBackupS2SWatchedShareUpdate(const ZELKSHARE *pOld, const ZELKSHARE *pNew)
{
    namespace s2s = zelk::services::s2s;
    if (pOld == nullptr || pNew == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // All three tools must be there before any is run, so that a removal is not started without
    // the tool for adding. Otherwise the call succeeds without doing anything.
    if (!s2s::Supported() || pOld->szName == nullptr || pOld->szName[0] == '\0' ||
        !s2s::ToolPresent(ZELK_S2S_RM_WATCHED_SHARE) || !s2s::ToolPresent(ZELK_S2S_ADD_WATCHED_SHARE) ||
        !s2s::ToolPresent(ZELK_S2S_SYNC_REALTIME_TASK))
        return 0;
    const char *newName = pNew->szName != nullptr ? pNew->szName : "";
    // The error answer -1 is nonzero too, so paths that cannot be compared are treated as changed.
    if (ZELKBackupS2SSharePathCmp(pOld, pNew) != 0) {
        int rc = s2s::RunTool(ZELK_S2S_RM_WATCHED_SHARE, pOld->szName, pOld->szPath ? pOld->szPath : "",
                              s2s::EncryptedArg(*pOld), "0");
        if (rc < 0) {
            YLOG_ERR("Failed to remove S2S fake shares. shareName:[%s]  ret:[%d]", pOld->szName, rc);
            YLIB_SET_ERR(YLIB_ERR_COMMAND);
            return -1;
        }
        // Reached only after the removal went through. The tool gets the old name as well as the
        // new one.
        rc = s2s::RunTool(ZELK_S2S_ADD_WATCHED_SHARE, pOld->szName, newName, pNew->szPath ? pNew->szPath : "",
                          s2s::EncryptedArg(*pNew));
        if (rc < 0) {
            YLOG_ERR("Failed to create S2S fake shares. shareName:[%s]  ret:[%d]", newName, rc);
            YLIB_SET_ERR(YLIB_ERR_COMMAND);
            return -1;
        }
        return 0;
    }
    // Other flags are masked out, so a change in them alone runs nothing.
    if ((pOld->flags & ZELKSHARE_FLAG_AUTODECRYPT) == (pNew->flags & ZELKSHARE_FLAG_AUTODECRYPT))
        return 0;
    const int rc = s2s::RunTool(ZELK_S2S_SYNC_REALTIME_TASK, newName, nullptr, nullptr, nullptr);
    if (rc < 0) {
        YLOG_ERR("Sync AutoMount-changed share error. shareName:[%s]  ret:[%d]", newName, rc);
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    return 0;
}
