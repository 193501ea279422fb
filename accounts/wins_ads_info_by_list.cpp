/*
 * Asks the servers of a list one after the other and stops at the first answer. Each entry is
 * tried with -w, -S and -I before the next entry gets its turn.
 */
#include <string>
#include <syslog.h>

#include "accounts/internal/domain_tools.h"
#include "accounts/internal/join_steps.h"
#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int WINIAdsInfoByList(const char *szList)
{
    if (szList == nullptr || *szList == '\0') {
        YLOG_ERR("Invalid parameter, empty IP list");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    for (const std::string &entry : zelk::wins::ServerEntries(szList))
        for (const char *option : {"-w", "-S", "-I"})
            if (zelk::wins::AdsInfoAsk(option, entry.c_str()))
                return 0;
    // Also reached when the list yields no entries.
    return -1;
}
