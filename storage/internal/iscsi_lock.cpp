/*
 * Maps the four iSCSI action ids to space locks, with at most one lock held per object.
 */
#include "storage/internal/iscsi_lock.h"

#include "core/internal/log.h"
#include "zelk_space.h"

namespace zelk::iscsi {

bool ActionLock::Take(int id, int seconds)
{
    if (Held() || (id != kLockLun && id != kLockTarget && id != kLockMapping && id != kLockAcl)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    const int semId = ZELKSpaceLock(id, seconds);
    if (semId < 0)
        return false;
    handle_ = semId;
    return true;
}

void ActionLock::Release()
{
    if (Held())
        ZELKSpaceUnlock(handle_);
    // Reset so that the destructor does not unlock again after an explicit Release.
    handle_ = -1;
}

}  // namespace zelk::iscsi
