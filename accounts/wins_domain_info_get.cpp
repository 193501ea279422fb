/*
 * Reads one key of the domain info file into the caller's buffer; results of zero or more pass
 * through unchanged.
 */
#include "core/internal/log.h"
#include "ylib_file.h"
#include "zelk_wins.h"

extern "C" int ZELKWinDomainInfoGet(const char *szKey, char *szValue, int cbValue)
{
    YLIB_CHECK_ARG(((void *)0) != szKey, -1);
    YLIB_CHECK_ARG(((void *)0) != szValue, -1);
    YLIB_CHECK_ARG(0 < cbValue, -1);
    const int r = YLIBCFileGetKeyValue(ZELK_DOMAIN_INFO, szKey, szValue, cbValue, 0);
    return r < 0 ? -1 : r;
}
