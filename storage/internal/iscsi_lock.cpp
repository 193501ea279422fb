#include "storage/internal/iscsi_lock.h"

#include "core/internal/log.h"
#include "ylib_lock.h"

namespace zelk::iscsi {

// The four action locks are served by the library's storage-space lock: one
// exclusive lock file shared by the four ids. That excludes at least what
// the per-file locks exclude, and since no operation ever takes two ids at
// once the shared file can never make one wait for itself.
bool ActionLock::Take(int id, int seconds)
{
    if (Held() || (id != kLockLun && id != kLockTarget && id != kLockMapping && id != kLockAcl)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    // Non-blocking tries, so the time limit holds.
    if (YLIBCFileLock(YLIB_LOCK_SPACE | YLIB_LOCK_EX | YLIB_LOCK_NB, seconds) != 0)
        return false;
    handle_ = 0;
    return true;
}

void ActionLock::Release()
{
    if (Held() && YLIBCFileUnlock(YLIB_LOCK_SPACE) != 0)
        YLOG_ERR("failed to unlock iscsi action");
    handle_ = -1;
}

}  // namespace zelk::iscsi
