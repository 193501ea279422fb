// Another process holding named locks: a forked child takes them when made
// and holds them until it is told to go (or is killed), so a test can see
// what the library does while someone else holds a lock.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace ylib_testing {

class LockHolder {
public:
    // request as YLIBCFileLock takes it (lock bits and operation); the child
    // releases the locks before it ends unless releaseOnExit is false.
    explicit LockHolder(uint32_t request, bool releaseOnExit = true);
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    // Whether the child took every lock.
    bool held() const { return held_; }
    // Tells the child to go and waits for it: true when it ended with 0.
    bool Release();
    // Ends the child with SIGKILL, so its locks go with its descriptors.
    void Kill();

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool held_ = false;
};

}  // namespace ylib_testing
