/*
 * Joins a domain the older way, over RPC. It first settles the NetBIOS name in the context,
 * because the controller lookup takes it from there, then saves the controller's address, joins,
 * and last writes the Samba configuration. A failure is only reported: putting changed files back
 * is left to the caller.
 */
#include <cstring>
#include <syslog.h>

#include "accounts/internal/domain_tools.h"
#include "accounts/internal/join_steps.h"
#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int WININt4Join(PZELKWINJOIN pCtx)
{
    YLOG_ERR("Use rpc join");
    if (!zelk::wins::JoinContextReady(pCtx, "rpc join:invalid parameter"))
        return -1;
    // A name already in the context wins; only without one is the given controller address asked.
    if (pCtx->szWorkgroup[0] != '\0') {
        YLOG_ERR("rpc join: use NetBios name=%s", pCtx->szWorkgroup);
    } else if (pCtx->szDCAddr[0] != '\0' &&
               WINIWorkgroup(pCtx->szWorkgroup, sizeof pCtx->szWorkgroup, pCtx->szDCAddr) == 0) {
        YLOG_ERR("rpc join: get domain netbios name=%s", pCtx->szWorkgroup);
    }
    // Still no name, and no fixed controller address to rely on: the name must come from the
    // domain name, the controller list or the realm.
    if (pCtx->szWorkgroup[0] == '\0' &&
        (pCtx->szDCAddr[0] == '\0' || std::strchr(pCtx->szDCAddr, '*') != nullptr)) {
        // A name such as "SALES" is taken as it stands, while one with a dot has to be looked up.
        // A flat name too long for the field leaves the workgroup empty.
        if (std::strchr(pCtx->szDomain, '.') == nullptr) {
            // A flat domain name is the NetBIOS name itself (the domain's
            // characters are all within the workgroup rule).
            if (std::strlen(pCtx->szDomain) < sizeof pCtx->szWorkgroup)
                std::strcpy(pCtx->szWorkgroup, pCtx->szDomain);
            YLOG_ERR("rpc join: use NetBios name=%s", pCtx->szWorkgroup);
        } else if (pCtx->szDCList[0] == '\0' && pCtx->szRealm[0] == '\0') {
            YLOG_ERR("rpc join: query netbios name failed");
            return -1;
        } else if (WINIWorkgroup(pCtx->szWorkgroup, sizeof pCtx->szWorkgroup,
                                 pCtx->szDCList[0] != '\0' ? pCtx->szDCList : pCtx->szRealm) ==
                   0) {
            YLOG_ERR("rpc join: get domain netbios name=%s", pCtx->szWorkgroup);
        }
    }

    // The primary controller's address for the later list queries.
    // "--" ends the tool's options: a name is never read as one.
    const zelk::wins::ToolEnvironment env(false);
    const char *const dcArgv[] = {ZELK_NET_TOOL, "lookup", "dc", "--", pCtx->szWorkgroup, nullptr};
    const char *const pdcArgv[] = {ZELK_NET_TOOL, "lookup", "pdc", "--", pCtx->szWorkgroup,
                                   nullptr};
    // The pdc lookup runs only when the dc lookup fails, and writes to the same file. Its own
    // result is ignored, so a missing address does not stop the join.
    if (zelk::wins::RunIntoFile(dcArgv, env.Get(), nullptr, ZELK_PDC_IP_FILE) != 0)
        zelk::wins::RunIntoFile(pdcArgv, env.Get(), nullptr, ZELK_PDC_IP_FILE);

    if (WINICheckAndJoinDomain(pCtx, 0, 0) != 0) {
        syslog(LOG_ERR, "%s(%d) rpc join failed\n", __func__, __LINE__);
        return -1;
    }
    // Written only after the join has succeeded, so a refused join returns before this step
    // changes the configuration.
    if (ErrWINISmbConfModify1(pCtx, 0, 0) != 0) {
        syslog(LOG_ERR, "%s(%d) modify configuration failed\n", __func__, __LINE__);
        WINIStateSet("WININt4Join", ZELK_WIN_STATE_ERROR);
        return -1;
    }
    return 0;
}
