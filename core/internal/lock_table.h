// The process-wide table of named locks, in the order in which a request
// takes them (that order is what keeps two processes that ask for several
// locks from deadlocking each other).
#pragma once

#include "ylib_lock.h"

namespace ylib::lock {

inline constexpr int kLockCount = 28;

// kLockCount rows and an end row whose bit is 0.
extern YLIBFILELOCK gTable[kLockCount + 1];

// Ends this process's hold on a row: flock(LOCK_UN), close, clear.
// false when the unlock (0x0500 set) or the close failed.
bool ReleaseRow(YLIBFILELOCK &row);

// Makes sure the lock file at path (in the lock folder) is root's, 0600:
// a missing one is made, a regular file of another owner or mode replaced
// by a new one; anything else is refused. false when it cannot be had.
bool EnsureLockFile(const char *path);

}  // namespace ylib::lock
