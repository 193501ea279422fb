/*
 * Takes a child process from fork to collected result. A SigchldGuard held until the wait is over
 * keeps the status available, ForkWorker returns in both processes, the worker leaves through
 * EndWorker, and the parent hands the raw status from WaitRetry to StatusResult. Argv holds both
 * the strings and the pointer array that a started program receives.
 */
#include "core/internal/child.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ylib_lock.h"
#include "ylib_proc.h"

namespace ylib::child {

void QuietStdStreams()
{
    int fd = open("/dev/null", O_RDWR);
    if (fd < 0)
        return;
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    // If 0, 1 or 2 was closed on entry, open may return that very number; closing it here would
    // undo the redirection.
    if (fd > 2)
        close(fd);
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
    // sa_handler may share storage with sa_sigaction, so it is compared only while SA_SIGINFO is
    // off.
    if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) {
        now.sa_handler = SIG_DFL;
        changed_ = true;
    }
    // After a failed change the caller's action is still in place, so the destructor has nothing
    // to restore.
    if (changed_ && sigaction(SIGCHLD, &now, nullptr) != 0)
        changed_ = false;
}

SigchldGuard::~SigchldGuard()
{
    if (changed_)
        sigaction(SIGCHLD, &saved_, nullptr);
}

pid_t ForkWorker(Worker kind)
{
    std::fflush(nullptr);
    const pid_t pid = kind == Worker::ByInit ? YLIBCProcForkNoWaitChild() : YLIBCProcForkCloseIO();
    if (pid != 0)
        return pid;
    if (kind == Worker::OwnSession)
        (void)setsid();
    (void)YLIBCFileLockCloseAll();
    return 0;
}

void EndWorker(int status)
{
    _exit(status);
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
    // Rebuilt on each call: a Push can reallocate items_ and so move the characters of short
    // strings.
    ptrs_.clear();
    ptrs_.reserve(items_.size() + 1);
    for (auto &s : items_)
        ptrs_.push_back(s.data());
    ptrs_.push_back(nullptr);
    return ptrs_.data();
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
