/*
 * Finds the realm of an ADS domain for a join and stores it in the join context. It asks the
 * possible sources in turn until one answers, then reads the Realm key from the ads info file,
 * checks it and copies it into the context. The context's realm stays as it was on a failure.
 */
#include <cerrno>
#include <cstring>
#include <syslog.h>

#include "accounts/internal/join_steps.h"
#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_unicode.h"
#include "zelk_wins.h"

extern "C" int WINIGetRealm(PZELKWINJOIN pCtx)
{
    if (pCtx == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The order matters, as the first answer stops the search: the given controller address, then
    // the workgroup asked with -w and with -S, then the controller list. An empty field is
    // skipped.
    const bool answered =
        (pCtx->szDCAddr[0] != '\0' && WINIAdsInfoByList(pCtx->szDCAddr) == 0) ||
        (pCtx->szWorkgroup[0] != '\0' && (zelk::wins::AdsInfoAsk("-w", pCtx->szWorkgroup) ||
                                          zelk::wins::AdsInfoAsk("-S", pCtx->szWorkgroup))) ||
        (pCtx->szDCList[0] != '\0' && WINIAdsInfoByList(pCtx->szDCList) == 0);
    if (!answered) {
        syslog(LOG_ERR, "%s(%d) can't get ads realm", __func__, __LINE__);
        return -1;
    }
    char realm[1024] = {};
    const int got = YLIBCFileGetKeyValue(ZELK_ADSINFO_FILE, "Realm", realm, sizeof realm, 0);
    if (got < 0) {
        syslog(LOG_ERR, "%s(%d) can't open file adsinfo, error is [%d]", __func__, __LINE__,
               errno);
        return -1;
    }
    if (got == 0 || realm[0] == '\0') {
        YLOG_ERR("get empty realm");
        return -1;
    }
    // The realm goes into krb5.conf and smb.conf: a tool's answer outside
    // the realm's characters is not taken.
    if (!zelk::wins::JoinRealmValid(realm) || std::strlen(realm) >= sizeof pCtx->szRealm) {
        YLOG_ERR("invalid realm from ads info");
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // A realm that differs only in case is not copied, so the spelling already in the context
    // stays. The length check above leaves room for the zero copied here.
    if (YLIBCUnicodeUTF8StrCaseCmp(realm, pCtx->szRealm) != 0)
        std::memcpy(pCtx->szRealm, realm, std::strlen(realm) + 1);
    syslog(LOG_ERR, "write realm = %s", pCtx->szRealm);
    return 0;
}
