/*
 * Formats a time as local date and time without a zone offset; a time that cannot be converted
 * gives an empty string and still returns 0.
 */
#include <ctime>

#include "core/internal/log.h"
#include "zelk_log.h"

extern "C" int ZELKLogSyslogTimeGet(time_t t, char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    szBuf[0] = '\0';
    struct tm tm {};
    if (localtime_r(&t, &tm) != nullptr)
        std::strftime(szBuf, static_cast<std::size_t>(cbBuf < 1024 ? cbBuf : 1024),
                      "%Y-%m-%dT%H:%M:%S", &tm);
    return 0;
}
