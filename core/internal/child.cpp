#include "core/internal/child.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ylib_lock.h"

namespace ylib::child {

void QuietStdStreams()
{
    int fd = open("/dev/null", O_RDWR);
    if (fd < 0)
        return;
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    if (fd > 2)
        close(fd);
}

void DetachedStart()
{
    QuietStdStreams();
    YLIBCFileLockCloseAll();
    setsid();
    if (chdir("/") != 0) {
        // Nothing sensible to do: the child runs where it is.
    }
}

bool SetStdStreams(int fdIn, int fdOut, int fdErr)
{
    // Lift every source above the standard numbers first, so that a source
    // that is itself 0, 1 or 2 is not overwritten before it is copied.
    constexpr int kLow = 10;
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return false;
    int src[3] = {fdIn, fdOut, fdErr};
    int lifted[3];
    for (int i = 0; i < 3; ++i) {
        lifted[i] = fcntl(src[i] < 0 ? null : src[i], F_DUPFD_CLOEXEC, kLow);
        if (lifted[i] < 0)
            return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (dup2(lifted[i], i) != i)
            return false;
    }
    close_range(3, ~0U, 0);
    return true;
}

SigchldGuard::SigchldGuard()
{
    if (sigaction(SIGCHLD, nullptr, &saved_) != 0)
        return;
    struct sigaction now = saved_;
    if (now.sa_flags & SA_NOCLDWAIT) {
        now.sa_flags &= ~SA_NOCLDWAIT;
        changed_ = true;
    }
    if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) {
        now.sa_handler = SIG_DFL;
        changed_ = true;
    }
    if (changed_ && sigaction(SIGCHLD, &now, nullptr) != 0)
        changed_ = false;
}

SigchldGuard::~SigchldGuard()
{
    if (changed_)
        sigaction(SIGCHLD, &saved_, nullptr);
}

bool WaitRetry(pid_t pid, int &status)
{
    for (;;) {
        if (waitpid(pid, &status, 0) == pid)
            return true;
        if (errno != EINTR)
            return false;
    }
}

int StatusResult(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return -1;
}

char *const *Argv::Get()
{
    ptrs_.clear();
    ptrs_.reserve(items_.size() + 1);
    for (auto &s : items_)
        ptrs_.push_back(s.data());
    ptrs_.push_back(nullptr);
    return ptrs_.data();
}

Argv PathOnlyEnvironment()
{
    Argv env;
    if (const char *path = getenv("PATH"))
        env.Push(std::string("PATH=") + path);
    return env;
}

Argv ArgvOfList(const YLIBSZLIST *pslArgs)
{
    Argv args;
    if (!pslArgs)
        return args;
    for (int i = 0; i < pslArgs->nItem; ++i) {
        const char *item = YLIBCSzListGet(pslArgs, i);
        args.Push(item ? item : "");
    }
    return args;
}

} // namespace ylib::child
