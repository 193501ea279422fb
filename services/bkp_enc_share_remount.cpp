#include <cstdio>
#include <memory>

#include "services/internal/bkp_work.h"
#include "ylib_proc.h"
#include "zelk_log.h"

namespace {

// An absolute path: a text beginning with "-" would read as an option.
bool BkpAbsolutePath(const char *path) { return path[0] == '/'; }

}  // namespace

int ZELKBkpEncShareRemount(const char *szShare, const char *szSource, const char *szMountPoint)
{
    if (szShare == nullptr || szSource == nullptr || szMountPoint == nullptr ||
        !BkpAbsolutePath(szSource) || !BkpAbsolutePath(szMountPoint)) {
        BKP_LOG("Input bad parameter.");
        return -1;
    }
    PZELKSHARE share = nullptr;
    if (ZELKShareGet(szShare, &share) != 0) {
        BKP_LOG("Fail get the share :[%s].", szShare);
        return -1;
    }
    const bool unlocked = (share->flags & ZELKSHARE_FLAG_ENC_MASK) == ZELKSHARE_FLAG_ENC_MOUNTED;
    ZELKShareFree(share);
    if (!unlocked)
        return 0;
    const char *argv[] = {"mount", "-t", "ecryptfs", "-o", "remount", szSource, szMountPoint,
                          nullptr};
    if (YLIBCProcExecArgv(ZELK_BKP_MOUNT, const_cast<char *const *>(argv), 1) != 0) {
        BKP_LOG("Remount %s failed.", szMountPoint);
        ZELKLogSet1(ZELK_LOG_CLASS_BKP, ZELK_LOG_WARN, ZELK_BKP_EVENT_REMOUNT_FAILED, szShare, "", "",
                    "");
        // A folder that is no longer mounted as it should be is locked
        // rather than left half-open.
        auto request = std::make_unique<ZELKSHAREENC>();
        std::snprintf(request->szName, sizeof request->szName, "%s", szShare);
        ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOCK, request.get());
    }
    return 0;
}
