/*
 * Forks a child that takes the locks and reports over one pipe, then blocks on a second until the
 * parent closes its end. The constructor returns once the answer is in.
 */
#include "testing/support/lock_holder.h"

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "ylib_lock.h"

namespace ylib_testing {

LockHolder::LockHolder(uint32_t request, bool releaseOnExit)
{
    int ready[2];
    int go[2];
    if (pipe(ready) != 0)
        throw std::runtime_error("pipe");
    if (pipe(go) != 0) {
        close(ready[0]);
        close(ready[1]);
        throw std::runtime_error("pipe");
    }
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        // If the child kept this write end, its own read below would never see end of file.
        close(go[1]);
        YLIBCFileLockCloseAll();  // what a forked child does first
        const char ok = YLIBCFileLock(request, 0) == 0 ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1)
            _exit(2);
        char c;
        if (read(go[0], &c, 1) < 0)
            _exit(3);
        if (releaseOnExit)
            YLIBCFileUnlock(request);
        _exit(0);
    }
    // With the parent's copy closed, a child that dies before answering gives end of file here,
    // not an endless wait.
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char ok = 'n';
    held_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == 'y';
    close(ready[0]);
}

bool LockHolder::Release()
{
    if (pid_ <= 0)
        return false;
    close(go_);
    int status = 0;
    const bool reaped = waitpid(pid_, &status, 0) == pid_;
    // Makes a later Release, such as the destructor's, return at once.
    pid_ = -1;
    return reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void LockHolder::Kill()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    close(go_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace ylib_testing
