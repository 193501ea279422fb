#include <syslog.h>

#include "accounts/internal/domain_tools.h"
#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int ZELKWinISearchLDAP(const char *szRealm)
{
    if (szRealm == nullptr || *szRealm == '\0') {
        YLOG_ERR("lookup ldap fail,name=%s", szRealm ? szRealm : "(null)");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    // The realm is one argument of its own: no shell ever sees it, and
    // after "--" the tool never reads it as an option.
    const char *const argv[] = {ZELK_NET_TOOL, "lookup", "ldap", "--", szRealm, nullptr};
    const zelk::wins::ToolEnvironment env(false);
    if (zelk::wins::RunIntoFile(argv, env.Get(), nullptr, ZELK_KDC_IP_FILE) != 0) {
        YLOG_ERR("lookup ldap fail,name=%s", szRealm);
        return 0;
    }
    syslog(LOG_ERR, "%s(%d) net lookup ldap success.", __func__, __LINE__);
    return 1;
}
