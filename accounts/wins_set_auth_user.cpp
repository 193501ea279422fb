/*
 * Runs the net tool's "setauthuser" command with the user name as an argument and the password
 * handed over separately as a secret, so the password is not in the argument list.
 */
#include <syslog.h>

#include "accounts/internal/domain_tools.h"
#include "accounts/internal/join_steps.h"
#include "core/internal/log.h"
#include "ylib_proc.h"
#include "zelk_wins.h"

extern "C" int WINISetAuthUser(const char *szDomain, const char *szUser, const char *szPasswd)
{
    if (szDomain == nullptr || szUser == nullptr || szPasswd == nullptr ||
        !zelk::wins::JoinTextClean(szUser) || !zelk::wins::JoinTextClean(szPasswd)) {
        syslog(LOG_ERR, "set auth user parameter fail");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *const argv[] = {ZELK_NET_TOOL, "setauthuser", "-U", szUser, nullptr};
    const zelk::wins::ToolEnvironment env(true);
    const zelk::wins::JoinSecret secret(szPasswd);
    // The helper's result is returned unchanged; env and secret live until after the call.
    return YLIBCProcExecWithSecret(ZELK_NET_TOOL, argv, env.Get(), secret.Get(), -1, -1);
}
