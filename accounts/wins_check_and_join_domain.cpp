/*
 * Joins a domain with the net tool, using a short configuration file written for this run and
 * removed afterwards. The context is checked before its fields go into the file or a command line.
 * The outcome is the return value, and failures are also recorded as a state under this step's
 * name.
 */
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "accounts/internal/domain_tools.h"
#include "accounts/internal/join_steps.h"
#include "core/internal/log.h"
#include "zelk_wins.h"

namespace {

const char kCheckJoinStep[] = "WINICheckAndJoinDomain";

// The short configuration the join tool reads instead of smb.conf.
std::string join_smb_ads(const ZELKWINJOIN &ctx, bool ads, bool sign)
{
    // For workgroup CORP and realm CORP.EXAMPLE with ads and sign set, the lines are security=ads,
    // workgroup=CORP, the signing option and realm=CORP.EXAMPLE. Without ads the sign flag has no
    // effect and the realm is "*".
    std::string text = std::string("[global]\n") + (ads ? "security=ads\n" : "security=domain\n") +
                       "workgroup=" + ctx.szWorkgroup + "\n";
    if (ads)
        text += std::string(sign ? "client ldap sasl wrapping=sign\n" : "") + "realm=" +
                ctx.szRealm + "\n";
    else
        text += "realm=*\n";
    if (ctx.szDCAddr[0] != '\0')
        text += std::string("password server=") + ctx.szDCAddr + "\n";
    return text;
}

// Without a controller the tool picks one itself; otherwise -S names it. The password is handed to
// JoinRunNet separately and is not part of the arguments.
bool join_run(const ZELKWINJOIN &ctx, bool ads, const char *controller)
{
    const char *method = ads ? "ads" : "rpc";
    const char *const plain[] = {ZELK_NET_TOOL, method, "join", "-U", ctx.szUser,
                                 "-s", ZELK_SMB_ADS, nullptr};
    const char *const named[] = {ZELK_NET_TOOL, method, "join", "-U", ctx.szUser, "-s",
                                 ZELK_SMB_ADS, "-S", controller, nullptr};
    return zelk::wins::JoinRunNet(controller != nullptr ? named : plain, ctx.szPasswd) == 0;
}

}  // namespace

extern "C" int WINICheckAndJoinDomain(PZELKWINJOIN pCtx, int blADS, int blSign)
{
    if (pCtx == nullptr || !zelk::wins::JoinContextValid(*pCtx)) {
        WINIStateSet(kCheckJoinStep, ZELK_WIN_STATE_ERROR);
        return -1;
    }
    const bool ads = blADS != 0;
    // Must be written before the first join_run, since both argument lists point the tool at it
    // with -s.
    if (zelk::wins::JoinWriteFile(ZELK_SMB_ADS, join_smb_ads(*pCtx, ads, blSign != 0), 0644) !=
        0) {
        YLOG_ERR("can't open smb.ads");
        WINIStateSet(kCheckJoinStep, ZELK_WIN_STATE_ERROR);
        return -1;
    }
    // The first attempt names no controller on the command line; for rpc it is the only one.
    bool joined = join_run(*pCtx, ads, nullptr);
    // A directory that the name service cannot find is asked by name, one
    // controller entry after the other.
    if (!joined && ads)
        for (const std::string &dc : zelk::wins::ServerEntries(pCtx->szDCAddr))
            if ((joined = join_run(*pCtx, true, dc.c_str())))
                break;
    // Removed before the result is looked at, so neither outcome leaves the file behind.
    unlink(ZELK_SMB_ADS);
    if (!joined) {
        WINIStateSet(kCheckJoinStep, ZELK_WIN_STATE_JOIN_FAIL);
        return -1;
    }
    YLOG_ERR("joined domain %s", ads && blSign != 0 ? "with signing" : "");
    return 0;
}
