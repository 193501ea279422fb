/*
 * Runs a program with a time limit in seconds, taking its arguments up to a null or
 * YLIB_PROC_TIMED_MAX_ARGS of them. The limit becomes a point on the steady clock, so setting the
 * wall clock does not shift it.
 */
#include "ylib_proc.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>

#include "core/internal/log.h"
#include "core/internal/spawn.h"

extern "C" int YLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...)
{
    YLIB_CHECK_ARG(0 < ulSecTimeout, -1);
    YLIB_CHECK_ARG(((void *)0) != szfProg, -1);
    YLIB_CHECK_ARG(0 != *szfProg, -1);

    ylib::spawn::Command cmd;
    cmd.argv.emplace_back(szfProg);
    va_list ap;
    va_start(ap, szfProg);
    for (int i = 0; i < YLIB_PROC_TIMED_MAX_ARGS; ++i) {
        const char *a = va_arg(ap, const char *);
        if (!a)
            break;
        cmd.argv.emplace_back(a);
    }
    va_end(ap);
    // A limit of centuries stays a limit instead of wrapping round.
    constexpr unsigned long kLongestLimit = 100UL * 365 * 24 * 3600;
    cmd.setup = ylib::spawn::Detached(nullptr);
    // The cap is 3,153,600,000 seconds, about 3.15e18 nanoseconds, which still fits a signed
    // 64-bit count with room for the current time.
    cmd.deadline = std::chrono::steady_clock::now() +
                   std::chrono::seconds(std::min(ulSecTimeout, kLongestLimit));
    const ylib::spawn::Result r = ylib::spawn::Run(cmd);
    if (r.timedOut)
        YLIB_SET_ERR(YLIB_ERR_TIMEOUT);
    const int result = r.Code(0);
    if (result == -1)
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
    return result;
}
