/*
 * Formats a value in printf style and stores it under a key in the domain info file.
 */
#include <cstdarg>
#include <cstdio>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "zelk_wins.h"

extern "C" int ZELKWinDomainInfoSet(const char *szKey, const char *szValueFmt, ...)
{
    YLIB_CHECK_ARG(((void *)0) != szKey, -1);
    YLIB_CHECK_ARG(NULL != szValueFmt, -1);
    char value[1024];
    va_list ap;
    va_start(ap, szValueFmt);
    const int n = std::vsnprintf(value, sizeof value, szValueFmt, ap);
    va_end(ap);
    // vsnprintf returns the length it needed: 1023 characters fit, 1024 do not, and such a value
    // is refused rather than stored cut off.
    if (n < 0 || static_cast<size_t>(n) >= sizeof value) {
        YLOG_ERR("value of [%s] too long", szKey);
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    return YLIBCFileSetKeyValue(ZELK_DOMAIN_INFO, szKey, value, nullptr) < 0 ? -1 : 0;
}
