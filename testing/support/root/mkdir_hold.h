// The test side of the mkdir hold (testing/preload/mkdir_hold.c): the next
// mkdir() of a path, in any process of the root, is held right after it
// made the folder, until the test lets it go.
#pragma once

#include <chrono>
#include <string>

namespace ylib_testing {

class MkdirHold {
public:
    // Arms the hold for the next mkdir() of path.
    explicit MkdirHold(const std::string &path);
    ~MkdirHold();
    MkdirHold(const MkdirHold &) = delete;
    MkdirHold &operator=(const MkdirHold &) = delete;

    // Waits until a caller is held; false when none came in time.
    bool waitHeld(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Lets the held caller go on.
    void release();
    // The held caller was killed: there is nobody left to let go.
    void abandon() { released_ = true; }

private:
    bool held_ = false;
    bool released_ = false;
};

}  // namespace ylib_testing
