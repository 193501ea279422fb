#include "ylib_proc.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <ctime>
#include <fcntl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/internal/child.h"
#include "core/internal/log.h"

namespace {

// The process-wide pipe the SIGCHLD handler writes to: read end, write end;
// both -1 while no timed run is under way.
int g_pipe[2] = {-1, -1};

void OnChild(int)
{
    int saved = errno;
    char byte = 0;
    if (g_pipe[1] >= 0 && write(g_pipe[1], &byte, 1) < 0) {
        // Full pipe: a wake-up is already waiting.
    }
    errno = saved;
}

void Drain(int fd)
{
    char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

double Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The child and whatever it started in its own process group.
void KillTree(pid_t pid)
{
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

// Waits for the child until the deadline. The handler's byte only says that
// some child ended, so the child itself is asked each time; the limit holds
// even when the byte came from another child. true with the status once
// collected; false when the deadline passed (or the child is gone: then
// gone is set).
bool WaitUntil(pid_t pid, double deadline, int &status, bool &gone)
{
    gone = false;
    // SIGCHLD must get through while waiting even when the caller blocks it.
    sigset_t waitMask;
    sigprocmask(SIG_SETMASK, nullptr, &waitMask);
    sigdelset(&waitMask, SIGCHLD);
    for (;;) {
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return true;
        if (got < 0 && errno != EINTR) {
            gone = errno == ECHILD;
            return false;
        }
        double left = deadline - Now();
        if (left <= 0)
            return false;
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(g_pipe[0], &rd);
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(left);
        ts.tv_nsec = static_cast<long>((left - static_cast<double>(ts.tv_sec)) * 1e9);
        if (pselect(g_pipe[0] + 1, &rd, nullptr, nullptr, &ts, &waitMask) > 0)
            Drain(g_pipe[0]);
    }
}

} // namespace

extern "C" int YLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...)
{
    using namespace ylib::child;
    YLIB_CHECK_ARG(0 < ulSecTimeout, -1);
    YLIB_CHECK_ARG(((void *)0) != szfProg, -1);
    YLIB_CHECK_ARG(0 != *szfProg, -1);

    Argv args;
    args.Push(szfProg);
    va_list ap;
    va_start(ap, szfProg);
    for (int i = 0; i < YLIB_PROC_TIMED_MAX_ARGS; ++i) {
        const char *a = va_arg(ap, const char *);
        if (!a)
            break;
        args.Push(a);
    }
    va_end(ap);
    char *const *argv = args.Get();

    struct sigaction saved {};
    sigaction(SIGCHLD, nullptr, &saved);
    int result = -1;
    if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        struct sigaction handler {};
        handler.sa_handler = OnChild;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = 0; // no restart: a blocked wait is interrupted
        sigaction(SIGCHLD, &handler, nullptr);

        const double deadline = Now() + static_cast<double>(ulSecTimeout);
        pid_t pid = fork();
        if (pid == 0) {
            DetachedStart();
            execv(argv[0], argv);
            _exit(255);
        }
        if (pid > 0) {
            int status = 0;
            bool gone = false;
            if (WaitUntil(pid, deadline, status, gone)) {
                result = StatusResult(status);
            } else if (gone) {
                result = 0; // collected elsewhere
            } else {
                KillTree(pid);
                YLIB_SET_ERR(YLIB_ERR_TIMEOUT);
                result = WaitRetry(pid, status) ? StatusResult(status) : (errno == ECHILD ? 0 : -1);
            }
        }
    }
    sigaction(SIGCHLD, &saved, nullptr);
    if (result == -1)
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
    for (int &fd : g_pipe) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    return result;
}
