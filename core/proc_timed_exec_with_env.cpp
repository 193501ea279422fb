#include "ylib_proc.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>

#include "core/internal/child.h"
#include "core/internal/log.h"
#include "core/internal/spawn.h"

extern "C" int YLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...)
{
    using namespace ylib::child;
    using ylib::spawn::Child;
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

    int result = -1;
    {
        // The wait sleeps on the child's pidfd: it wakes when this child ends
        // and for no other, whatever the caller does with SIGCHLD, as long as
        // the status stays collectable.
        SigchldGuard guard;
        // A limit of centuries stays a limit instead of wrapping round.
        constexpr unsigned long kLongestLimit = 100UL * 365 * 24 * 3600;
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::seconds(std::min(ulSecTimeout, kLongestLimit));
        Child child(argv[0], argv, ylib::spawn::Detached(nullptr));
        int status = 0;
        switch (child.State() == Child::Start::Running ? child.WaitUntil(deadline, status)
                                                        : Child::Waited::Failed) {
        case Child::Waited::Ended:
            result = StatusResult(status);
            break;
        case Child::Waited::TimedOut:
            // The child and whatever it started in its process group.
            child.Signal(SIGTERM);
            child.Signal(SIGKILL);
            YLIB_SET_ERR(YLIB_ERR_TIMEOUT);
            result = child.WaitResult(0);
            break;
        case Child::Waited::Failed:
            if (child.State() == Child::Start::Running && errno != ECHILD)
                child.Signal(SIGKILL);
            result = child.WaitResult(0);
            break;
        }
    }
    if (result == -1)
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
    return result;
}
