#include "ylib_proc.h"

#include <csignal>
#include <unistd.h>

#include "core/internal/child.h"

extern "C" int YLIBCProcExecArgv(const char *szProg, char *const argv[], int blWait)
{
    using namespace ylib::child;
    if (!szProg || !argv)
        return -1;
    SigchldGuard guard;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        QuietStdStreams();
        execv(szProg, argv);
        // A waiting parent is to see an end by a signal.
        sigset_t abrt;
        sigemptyset(&abrt);
        sigaddset(&abrt, SIGABRT);
        sigprocmask(SIG_UNBLOCK, &abrt, nullptr);
        signal(SIGABRT, SIG_DFL);
        raise(SIGABRT);
        _exit(255);
    }
    if (!blWait)
        return 0;
    int status = 0;
    if (!WaitRetry(pid, status))
        return -1;
    return StatusResult(status);
}
