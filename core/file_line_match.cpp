/*
 * Tests one line against a pattern; 0 means no match or a bad argument, which also sets an error
 * code.
 */
#include "core/internal/conf_line.h"
#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileLineMatch(const char *szLine, const char *szPattern, int flags)
{
    if (szLine == nullptr || szPattern == nullptr || flags < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    return ylib::conf::LineMatches(szLine, szPattern, flags) ? 1 : 0;
}
