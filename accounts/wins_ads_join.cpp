/*
 * Joins an ADS domain in stages that hand their results on through the shared context. The realm
 * comes first, because the controller search, the workgroup query and the Kerberos login use it.
 * The join and its configuration come last, after a login has succeeded.
 */
#include <cstring>
#include <syslog.h>

#include "accounts/internal/join_steps.h"
#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int WINIAdsJoin(PZELKWINJOIN pCtx)
{
    YLOG_ERR("Use ads join");
    if (!zelk::wins::JoinContextReady(pCtx, "ads join:invalid parameter"))
        return -1;
    // A realm already in the context wins, then the one WINIGetRealm finds. The domain name serves
    // as the last resort, if it has a dot and fits with its terminator.
    if (pCtx->szRealm[0] != '\0') {
        YLOG_ERR("ads join: use FQDN=%s", pCtx->szRealm);
    } else if (WINIGetRealm(pCtx) == 0) {
        YLOG_ERR("ads join: get FQDN=%s", pCtx->szRealm);
    } else if (std::strchr(pCtx->szDomain, '.') != nullptr &&
               std::strlen(pCtx->szDomain) < sizeof pCtx->szRealm) {
        std::strcpy(pCtx->szRealm, pCtx->szDomain);
        YLOG_ERR("ads join: use FQDN=%s", pCtx->szRealm);
    } else {
        syslog(LOG_ERR, "%s(%d) ads get FQDN name fail", __func__, __LINE__);
        return -1;
    }

    // Emptied first so that addresses from an earlier run are not used; finding none is logged but
    // does not end the join.
    pCtx->szDCList[0] = '\0';
    if (ZELKWinISearchLDAP(pCtx->szRealm) == 1 &&
        ZELKWinIGetKDCIP(pCtx->szDCList, sizeof pCtx->szDCList) == 1)
        YLOG_ERR("ads join: get dc ip=%s", pCtx->szDCList);
    else
        YLOG_ERR("ads join: dc ip failed");

    const bool searchDC =
        pCtx->szDCAddr[0] == '\0' || std::strchr(pCtx->szDCAddr, '*') != nullptr;
    if (pCtx->szWorkgroup[0] != '\0') {
        YLOG_ERR("ads join: use domain netbios name=%s", pCtx->szWorkgroup);
    } else {
        if (pCtx->szDCAddr[0] != '\0' &&
            WINIWorkgroup(pCtx->szWorkgroup, sizeof pCtx->szWorkgroup, pCtx->szDCAddr) == 0)
            YLOG_ERR("ads join: get domain netbios name=%s", pCtx->szWorkgroup);
        if (pCtx->szWorkgroup[0] == '\0' && searchDC) {
            // The addresses found above are asked first, the realm name only if they are absent or
            // give no answer.
            const bool found =
                (pCtx->szDCList[0] != '\0' &&
                 WINIWorkgroup(pCtx->szWorkgroup, sizeof pCtx->szWorkgroup, pCtx->szDCList) ==
                     0) ||
                WINIWorkgroup(pCtx->szWorkgroup, sizeof pCtx->szWorkgroup, pCtx->szRealm) == 0;
            if (!found) {
                YLOG_ERR("ads join: query netbios name failed");
                return -1;
            }
            YLOG_ERR("ads join: get domain netbios name=%s", pCtx->szWorkgroup);
        }
    }

    if (WINIDoKrb5Login(pCtx, 1) != 0) {
        if (!searchDC || pCtx->szDCAddr[0] == '\0') {
            YLOG_ERR("krb5 login with ip failed");
            return -1;
        }
        if (WINIDoKrb5Login(pCtx, 0) != 0) {
            YLOG_ERR("krb5 login without ip failed");
            return -1;
        }
    }
    // Tried without signing first; the signed attempt runs only if that fails.
    return WINIAdsJoinSetConf(pCtx, 0) == 0 || WINIAdsJoinSetConf(pCtx, 1) == 0 ? 0 : -1;
}
