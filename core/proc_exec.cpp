#include "ylib_proc.h"

#include <cerrno>
#include <cstdarg>
#include <unistd.h>

#include "core/internal/child.h"
#include "core/internal/log.h"

extern "C" int YLIBCProcExec(const char *szProg, ...)
{
    using namespace ylib::child;
    if (!szProg) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Everything the child needs is built before the fork.
    Argv args;
    args.Push(szProg);
    va_list ap;
    va_start(ap, szProg);
    for (int i = 0; i < 4; ++i) {
        const char *a = va_arg(ap, const char *);
        if (!a)
            break;
        args.Push(a);
    }
    va_end(ap);
    Argv env = PathOnlyEnvironment();
    char *const *argv = args.Get();
    char *const *envp = env.Get();

    int result = -1;
    {
        SigchldGuard guard;
        pid_t pid = fork();
        if (pid == 0) {
            DetachedStart();
            execve(argv[0], argv, envp);
            _exit(255);
        }
        if (pid > 0) {
            int status = 0;
            if (WaitRetry(pid, status))
                result = StatusResult(status);
            else
                result = errno == ECHILD ? 0 : -1;
        }
    }
    if (result == -1)
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
    return result;
}
