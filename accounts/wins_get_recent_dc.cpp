/*
 * Looks up a recorded domain controller and tells whether the record is recent: 1 when it is, 0
 * when it is too old. A zero or negative result of the first lookup is passed on unchanged.
 */
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int WINIGetRecentDC(const char *szServerKey, const char *szTimeKey, char *szDC, int cbDC)
{
    YLIB_CHECK_ARG(((void *)0) != szServerKey, -1);
    YLIB_CHECK_ARG(((void *)0) != szTimeKey, -1);
    YLIB_CHECK_ARG(((void *)0) != szDC, -1);
    YLIB_CHECK_ARG(0 < cbDC, -1);
    const int dc = ZELKWinDomainInfoGet(szServerKey, szDC, cbDC);
    if (dc <= 0)
        return dc;
    char stamp[1024];
    const int t = ZELKWinDomainInfoGet(szTimeKey, stamp, sizeof stamp);
    if (t < 0)
        return -1;
    if (t == 0)
        return 1;  // a controller recorded without a time counts as recent
    const unsigned long long when = std::strtoull(stamp, nullptr, 10);
    // Signed, so a stamp ahead of the clock gives a negative age, which counts as recent.
    const long long age = static_cast<long long>(time(nullptr)) - static_cast<long long>(when);
    return age <= ZELK_RECENT_DC_SECONDS ? 1 : 0;
}
