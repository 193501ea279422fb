// A lock that only root's writers of one file can take. A file that others
// may read can be opened by them, and flock needs no more than that: a lock
// taken on such a file itself lets any user hold root's writers off. Those
// writers exclude each other here instead, through a lock file of root's,
// 0600, in the lock folder, which no other user can open.
#pragma once

#include <string>
#include <string_view>

#include "core/internal/fd.h"

namespace ylib::lock {

class WriterLock {
public:
    WriterLock() = default;
    ~WriterLock() { Release(); }
    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;

    // Takes the lock of name (one path component: the file it guards)
    // exclusively, waiting at most timeoutSeconds in the kernel. false with
    // the error state set: 0x0400 and errno ETIMEDOUT when not had in time,
    // or the lock folder's or lock file's code (a process that is not
    // root's cannot make the lock file).
    bool Take(std::string_view name, int timeoutSeconds);
    // Take of the lock that guards the file at path: every writer of one
    // file names its lock the same way (NameForFile).
    bool TakeForFile(std::string_view path, int timeoutSeconds)
    {
        return Take(NameForFile(path), timeoutSeconds);
    }
    // false when the unlock failed (the lock goes with the close anyway).
    bool Release();

    // "/tmp/lock/lock_writer_<name>".
    static std::string PathOf(std::string_view name);
    // The lock name of the file at path: its last component.
    static std::string_view NameForFile(std::string_view path)
    {
        const std::size_t slash = path.rfind('/');
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    }

private:
    UniqueFd fd_;
};

}  // namespace ylib::lock
