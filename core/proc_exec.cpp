#include "ylib_proc.h"

#include <cstdarg>

#include "core/internal/child.h"
#include "core/internal/log.h"
#include "core/internal/spawn.h"

extern "C" int YLIBCProcExec(const char *szProg, ...)
{
    using namespace ylib::child;
    if (!szProg) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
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

    int result = -1;
    {
        SigchldGuard guard;
        ylib::spawn::Child child(argv[0], argv, ylib::spawn::Detached(env.Get()));
        result = child.WaitResult(0);
    }
    if (result == -1)
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
    return result;
}
