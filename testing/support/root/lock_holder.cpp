/*
 * Gives the forked child two steps: first drop lock descriptors from before the fork and take the
 * requested locks, later optionally unlock and end with 0.
 */
#include "testing/support/root/lock_holder.h"

#include "ylib_lock.h"

namespace ylib_testing {

LockHolder::LockHolder(uint32_t request, bool releaseOnExit)
    : child_(
          [request] {
              YLIBCFileLockCloseAll();  // what a forked child does first
              return YLIBCFileLock(request, 0) == 0;
          },
          [request, releaseOnExit] {
              if (releaseOnExit)
                  YLIBCFileUnlock(request);
              return 0;
          })
{
}

}  // namespace ylib_testing
