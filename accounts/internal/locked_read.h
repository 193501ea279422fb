// Reading an account database under shared locks: the user and group
// look-ups take their locks, open, read, close and release the same way.
#pragma once

#include <cstdint>
#include <functional>

#include "core/internal/log.h"
#include "ylib_lock.h"

namespace zelk::user {

// Runs read(db) on the database open() gives under the locks taken shared
// (non-blocking tries for 5 seconds), closes it and releases the locks.
// read's result; -1 with 0x0400 (no lock), 0x0900 (no database) or 0x0500
// (the release failed, whatever read gave).
template <typename Db, typename Close>
int ReadUnderSharedLocks(uint32_t locks, Db *(*open)(), Close close,
                         const std::function<int(Db *)> &read)
{
    if (YLIBCFileLock(locks | YLIB_LOCK_SH | YLIB_LOCK_NB, 5) != 0) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        return -1;
    }
    int result = -1;
    if (Db *db = open()) {
        result = read(db);
        close(db);
    } else {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
    }
    if (YLIBCFileUnlock(locks) != 0) {
        YLIB_SET_ERR(YLIB_ERR_UNLOCK);
        return -1;
    }
    return result;
}

}  // namespace zelk::user
