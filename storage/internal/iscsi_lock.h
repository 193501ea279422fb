// The space action locks that the iSCSI configuration files are read and
// written under, one lock per file. The storage tools of the appliance take
// the same locks around the same files, so a load or an edit never sees a
// file half-written by them. A lock is held for one file's whole
// read-modify-write and released before any other is taken: nothing here
// ever holds two, so no two processes can deadlock on them.
#pragma once

#include "ylib_error.h"
#include "zelk_space.h"

namespace zelk::iscsi {

// The action ids of the four files.
inline constexpr int kLockLun = ZELK_SPACE_LOCK_ISCSI_LUN_CONF;
inline constexpr int kLockTarget = ZELK_SPACE_LOCK_ISCSI_TRG_CONF;
inline constexpr int kLockMapping = ZELK_SPACE_LOCK_ISCSI_MAPPING_CONF;
inline constexpr int kLockAcl = ZELK_SPACE_LOCK_ISCSI_ACL_CONF;

// Every load and edit waits this long for its lock.
inline constexpr int kLockSeconds = 10;

// The code a lock that stayed busy for the whole wait leaves in the error
// state.
inline constexpr int kLockBusyCode = YLIB_ERR_TIMEOUT;

// One held lock, released when the object goes.
class ActionLock {
public:
    ActionLock() = default;
    ~ActionLock() { Release(); }
    ActionLock(const ActionLock &) = delete;
    ActionLock &operator=(const ActionLock &) = delete;

    // Takes the lock of an action id, waiting at most seconds. false with the
    // error state set by the lock.
    bool Take(int id, int seconds);
    void Release();
    bool Held() const { return handle_ >= 0; }

private:
    // The semaphore id of the held lock (0 or more), -1 while none is
    // held.
    int handle_ = -1;
};

}  // namespace zelk::iscsi
