/*
 * Writes a Kerberos configuration with a single realm, which is also the default one. Success is 1
 * here, not 0, and callers must compare with that.
 */
#include <string>

#include "accounts/internal/domain_tools.h"
#include "accounts/internal/join_steps.h"
#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int WINICreateKrb5Conf(PZELKWINJOIN pCtx, int blWithAddr, int blFirstTry)
{
    if (pCtx == nullptr || !zelk::wins::JoinRealmValid(pCtx->szRealm)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // With addresses, the first try lists them and keeps DNS lookup on, while the retry turns it
    // off. Without addresses this string is empty, so lookup stays on in either try; otherwise no
    // KDC could be found.
    const std::string controllers = blWithAddr != 0 ? pCtx->szDCAddr : "";
    // The retry with addresses asks the named controllers only.
    const bool lookupKdc = controllers.empty() || blFirstTry != 0;
    std::string text = std::string("[libdefaults]\n") + "\tdefault_realm = " + pCtx->szRealm +
                       "\n\tdns_lookup_realm = true\n\tdns_lookup_kdc = " +
                       (lookupKdc ? "true" : "false") + "\n\n[realms]\n\t" + pCtx->szRealm +
                       " = {\n";
    if (blWithAddr != 0)
        for (const std::string &kdc : zelk::wins::ServerEntries(controllers))
            text += "\t\tkdc = " + kdc + "\n";
    text += "\t}\n";
    return zelk::wins::JoinWriteFile(ZELK_KRB5_CONF, text, 0644) == 0 ? 1 : -1;
}
