// Another process holding named locks: a forked child takes them when made
// and holds them until it is told to go (or is killed), so a test can see
// what the library does while someone else holds a lock.
#pragma once

#include <cstdint>

#include "testing/support/root/child.h"

namespace ylib_testing {

class LockHolder {
public:
    // request as YLIBCFileLock takes it (lock bits and operation); the child
    // releases the locks before it ends unless releaseOnExit is false.
    explicit LockHolder(uint32_t request, bool releaseOnExit = true);

    // Whether the child took every lock.
    bool held() const { return child_.held(); }
    // Tells the child to go and waits for it: true when it ended with 0.
    bool Release() { return child_.release() == 0; }
    // Ends the child with SIGKILL, so its locks go with its descriptors.
    void Kill() { child_.kill(); }

private:
    Holder child_;
};

}  // namespace ylib_testing
