/*
 * Runs a program with up to four further string arguments and returns the code of its run; a
 * shorter list must end with a null pointer.
 */
#include "ylib_proc.h"

#include <cstdarg>

#include "core/internal/log.h"
#include "core/internal/spawn.h"

extern "C" int YLIBCProcExec(const char *szProg, ...)
{
    if (!szProg) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::vector<std::string> argv{szProg};
    va_list ap;
    va_start(ap, szProg);
    // Reading stops at the first null or after four, so a fifth argument is ignored.
    for (int i = 0; i < 4; ++i) {
        const char *a = va_arg(ap, const char *);
        if (!a)
            break;
        argv.emplace_back(a);
    }
    va_end(ap);
    const int result = ylib::spawn::Run(ylib::spawn::DetachedPathOnly(std::move(argv))).Code(0);
    if (result == -1)
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
    return result;
}
