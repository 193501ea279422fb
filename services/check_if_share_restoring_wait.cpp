/*
 * Polls ZELKCheckIfShareRestoring until it stops answering 1, keeping a marker file in the backup
 * folder between polls. The caller's callback can end the wait on each turn. The result is 0 when
 * no restore is left to wait for, 1 when cancelled and -1 on failure, and the marker is removed on
 * the way out of the loop.
 */
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "core/internal/shared_folder.h"
#include "services/internal/bkp_work.h"

namespace {

// The marker is one name inside "/tmp/backup": letters, digits, ".", "_"
// and "-" only, so a caller's name can never reach another folder.
bool BkpMarkerNameOk(const char *name)
{
    const std::size_t len = std::strlen(name);
    // ".lock" takes 5 of the 255 bytes, so a name may have at most 250.
    if (len == 0 || len > 255 - std::strlen(".lock"))
        return false;
    for (const char *p = name; *p != '\0'; ++p) {
        const char c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-'))
            return false;
    }
    return true;
}

void BkpRemoveMarker(const std::string &marker) { unlink(marker.c_str()); }

}  // namespace

int ZELKCheckIfShareRestoringWait(YLIBSZLIST *pShares, const char *szName,
                                  ZELKBKPWAITCANCEL pfnCancel)
{
    if (pShares == nullptr || szName == nullptr || pfnCancel == nullptr || !BkpMarkerNameOk(szName)) {
        BKP_LOG("Input bad parameter.");
        return -1;
    }
    const std::string marker = std::string(ZELK_BKP_TMP_DIR) + "/" + szName + ".lock";
    if (!ylib::backup::EnsureTmpDir()) {
        BKP_LOG("Open file failed. [%s]", ZELK_BKP_TMP_DIR);
        return -1;
    }
    // Drops a marker that is already there, so it does not signal a wait before the first poll.
    BkpRemoveMarker(marker);
    for (;;) {
        const int r = ZELKCheckIfShareRestoring(pShares);
        if (r != 1) {
            BkpRemoveMarker(marker);
            if (r < 0) {
                BKP_LOG("ZELKCheckIfShareRestoring() failed.");
                return -1;
            }
            return 0;
        }
        // The callback is asked before the marker is made, so a cancel on the first turn creates
        // none.
        if (pfnCancel(1) != 0) {
            BkpRemoveMarker(marker);
            return 1;
        }
        // Others see that a backup waits while the marker is there.
        ylib::shared::OpenOwnForWrite(marker.c_str(), O_WRONLY, 0644);
        std::this_thread::sleep_for(ylib::backup::RestoreWaitPause());
    }
}
