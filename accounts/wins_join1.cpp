#include <cstdio>
#include <cstring>
#include <string.h>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "accounts/internal/join_steps.h"
#include "core/internal/child.h"
#include "core/internal/log.h"
#include "core/internal/secret_buffer.h"
#include "core/internal/spawn.h"
#include "ylib_lock.h"
#include "ylib_proc.h"
#include "ylib_unicode.h"
#include "zelk_group.h"
#include "zelk_net.h"
#include "zelk_user.h"
#include "zelk_wins.h"

namespace {

const char kJoin1Step[] = "ZELKWinJoin1";
const char kJoin1Unreachable[] =
    "445/tcp is unreachable for DC. Please check the network and firewall settings.";

void join1_state(const char *text) { WINIStateSet(kJoin1Step, text); }

// The context's own copies; the password is wiped when they go.
struct Join1Owned {
    std::vector<char> domain = std::vector<char>(ZELK_WINJOIN_DOMAIN_MAX, '\0');
    std::string user;
    std::string password;
    ZELKWINJOIN ctx{};
    ~Join1Owned()
    {
        ylib::Wipe(password);
        ylib::Wipe(ctx.szDCList);
    }
};

// Upper-cased into the field; false when it does not fit or fails.
bool join1_upper(const char *from, char *to, int cbTo)
{
    const int n = YLIBCUnicodeUTF8StrUpper(from, to, cbTo);
    return n >= 0 && n < cbTo;
}

// The controller test, whose findings the user interface shows; nobody
// waits for it.
void join1_start_dc_test(const ZELKWINJOIN &ctx)
{
    (void)ylib::spawn::RunDetached({"/usr/zelk/bin/zelkdctest", ctx.szWorkgroup, ctx.szRealm});
}

// Builds the domain lists and databases once the domain service runs.
void join1_start_list_builder(Join1Owned &j)
{
    const pid_t pid = ylib::child::ForkWorker(ylib::child::Worker::OwnSession);
    if (pid < 0)
        YLOG_ERR("fork process to get domain user/group info fail");
    if (pid != 0)
        return;
    ylib::Wipe(j.password);
    int tries = 0;
    while (YLIBCProcIsProcAlive("winbindd") != 1 && ++tries < 5)
        sleep(1);
    if (tries >= 5)
        YLOG_ERR("waitting winbindd start error");
    // Each rebuild's list builder returns here in its own child as well:
    // every one of them ends below.
    ZELKGroupDBDomainRebuild(1);
    ZELKUserDBDomainRebuild(1);
    YLOG_ERR("backup tdb");
    YLIBCProcExec("/usr/zelk/etc/rc.d/S80samba.sh", "bkptdb", nullptr);
    ylib::child::EndWorker(0);
}

// One run of the join: the request's own copies and what the run has done
// to the domain service so far.
struct Join1Run {
    Join1Owned owned;
    bool restart = false; // the caller lets the service be stopped and started
    bool stopped = false; // the service was stopped and must run again
};

// How a step left the run.
enum class Join1Step {
    Go,      // on to the next step
    Abort,   // failed with nothing written that needs restoring
    Restore, // failed: the backed-up files go back
};

void join1_upper_failed(int line)
{
    syslog(LOG_ERR, "%s(%d) YLIBCUnicodeUTF8StrUpper error:%x\n", "ZELKWinJoin1", line,
           static_cast<unsigned>(YLIBCErrorGetCode()));
}

// The request copied into the run's own fields, domain, realm and
// workgroup upper-cased. false when the domain does not fit (a realm or
// workgroup that does not is only logged, as ever).
bool join1_take_request(const ZELKWINJOIN &req, Join1Owned &j)
{
    if (!join1_upper(req.szDomain, j.domain.data(), ZELK_WINJOIN_DOMAIN_MAX)) {
        join1_upper_failed(__LINE__);
        join1_state(ZELK_WIN_STATE_ERROR);
        return false;
    }
    j.user = req.szUser;
    j.password = req.szPasswd;
    ZELKWINJOIN &ctx = j.ctx;
    ctx.mode = req.mode;
    ctx.blNoServiceRestart = req.blNoServiceRestart;
    ctx.szDomain = j.domain.data();
    ctx.szUser = j.user.data();
    ctx.szPasswd = j.password.data();
    std::snprintf(ctx.szDCAddr, sizeof ctx.szDCAddr, "%.*s",
                  static_cast<int>(strnlen(req.szDCAddr, sizeof req.szDCAddr)), req.szDCAddr);
    if (req.szRealm[0] != '\0' &&
        !join1_upper(req.szRealm, ctx.szRealm, static_cast<int>(sizeof ctx.szRealm)))
        join1_upper_failed(__LINE__);
    if (req.szWorkgroup[0] != '\0' &&
        !join1_upper(req.szWorkgroup, ctx.szWorkgroup, static_cast<int>(sizeof ctx.szWorkgroup)))
        join1_upper_failed(__LINE__);
    return true;
}

// Refused before anything is written: nothing to restore.
bool join1_request_valid(const ZELKWINJOIN &req, const ZELKWINJOIN &ctx)
{
    if (ctx.mode == 0 && BlWINIIsValidWorkgroup(ctx.szDomain) != 0) {
        syslog(LOG_ERR, "%s(%d) bad parameters\n", "ZELKWinJoin1", __LINE__);
        join1_state("Invalid workgroup name.");
        return false;
    }
    if (!zelk::wins::JoinContextValid(ctx) ||
        strnlen(req.szDCAddr, sizeof req.szDCAddr) >= sizeof req.szDCAddr) {
        syslog(LOG_ERR, "%s(%d) bad parameters", "ZELKWinJoin1", __LINE__);
        join1_state(ZELK_WIN_STATE_ERROR);
        return false;
    }
    return true;
}

// A failed step's error line and state.
Join1Step join1_failed(Join1Step how, const char *what, int line)
{
    syslog(LOG_ERR, "%s(%d) %s:%x", "ZELKWinJoin1", line, what,
           static_cast<unsigned>(YLIBCErrorGetCode()));
    join1_state(ZELK_WIN_STATE_ERROR);
    return how;
}

// Workgroup mode: the service stopped (when it may be), the name service
// and the share configuration set back to a workgroup.
Join1Step join1_leave_domain(Join1Run &run)
{
    if (run.restart) {
        if (ZelkWinNetwork(0) != 1)
            return join1_failed(Join1Step::Abort, "win network error", __LINE__);
        run.stopped = true;
    }
    if (WININssSwitchSet(0) != 0) {
        syslog(LOG_ERR, "%s(%d) modify nsswitch failed", "ZELKWinJoin1", __LINE__);
        join1_state(ZELK_WIN_STATE_ERROR);
        return Join1Step::Restore;
    }
    if (ErrWINISmbConfModify1(&run.owned.ctx, 0, 0) != 0)
        return join1_failed(Join1Step::Restore, "modify smb failed", __LINE__);
    return Join1Step::Go;
}

// Domain mode: joined as an ADS member or else the older way, the
// controller reachable, the service stopped (when it may be) and the name
// service set to the domain. A failed join or an unreachable controller
// starts the controller test for the user interface.
Join1Step join1_join_domain(Join1Run &run)
{
    ZELKWINJOIN &ctx = run.owned.ctx;
    syslog(LOG_ERR, "%s:%d specify domain name=%s", __FILE_NAME__, __LINE__, ctx.szDomain);
    if (std::strchr(ctx.szDomain, '.') == nullptr && ctx.szWorkgroup[0] == '\0' &&
        std::strlen(ctx.szDomain) < sizeof ctx.szWorkgroup)
        std::strcpy(ctx.szWorkgroup, ctx.szDomain);
    const bool ads = WINIAdsJoin(&ctx) == 0;
    if (!ads && WININt4Join(&ctx) != 0) {
        join1_start_dc_test(ctx);
        return Join1Step::Restore;
    }
    char dc[1024] = {};
    if (WINIGetRecentDC(ads ? "ads:dc_name" : "rpc:desthost", ads ? "ads:mtime" : "rpc:mtime",
                        dc, sizeof dc) == 1 &&
        ZELKNetIsConnected(dc, 445, 5) != 1) {
        syslog(LOG_ERR,
               "%s:%d 445/tcp for DC [%s] is unreachable. Please check your network or "
               "firewall settings.",
               __FILE_NAME__, __LINE__, dc);
        join1_state(kJoin1Unreachable);
        join1_start_dc_test(ctx);
        return Join1Step::Restore;
    }
    if (run.restart) {
        if (ZelkWinNetwork(0) != 1) {
            syslog(LOG_ERR, "%s(%d) stop samba service failed\n", "ZELKWinJoin1", __LINE__);
            join1_state(ZELK_WIN_STATE_ERROR);
            return Join1Step::Restore;
        }
        run.stopped = true;
        sleep(1);
    }
    if (WININssSwitchSet(1) != 0) {
        syslog(LOG_ERR, "%s(%d) modify nsswitch failed\n", "ZELKWinJoin1", __LINE__);
        join1_state(ZELK_WIN_STATE_ERROR);
        return Join1Step::Restore;
    }
    return Join1Step::Go;
}

// The service started again with the new settings (when it may be).
Join1Step join1_start_service(const Join1Run &run)
{
    if (run.restart && ZelkWinNetwork(1) != 1) {
        syslog(LOG_ERR, "%s(%d) ZelkWinNetwork fail", "ZELKWinJoin1", __LINE__);
        join1_state(ZELK_WIN_STATE_ERROR);
        return Join1Step::Restore;
    }
    return Join1Step::Go;
}

// The files as they were before the run, and the service running again
// when the run stopped it.
void join1_restore(const Join1Run &run)
{
    syslog(LOG_ERR, "%s(%d), Restore", "ZELKWinJoin1", __LINE__);
    WINIRestoreFiles();
    if (run.stopped)
        ZelkWinNetwork(1);
}

// A joined domain's user for later lookups and the lists built in the
// background; the controller's old failure mark goes.
void join1_finish(Join1Run &run)
{
    const ZELKWINJOIN &ctx = run.owned.ctx;
    if (ctx.mode == 1) {
        WINISetAuthUser(ctx.szDomain, ctx.szUser, ctx.szPasswd);
        join1_start_list_builder(run.owned);
    }
    unlink(ZELK_PRIVATE_DIR "/.cannot_connect_to_dc");
    join1_state("success");
}

}  // namespace

extern "C" int ZELKWinJoin1(PZELKWINJOIN pReq)
{
    join1_state("start");
    if (pReq == nullptr || pReq->szDomain == nullptr || pReq->szUser == nullptr ||
        pReq->szPasswd == nullptr) {
        syslog(LOG_ERR, "%s(%d) bad parameters", __func__, __LINE__);
        join1_state(ZELK_WIN_STATE_ERROR);
        return -1;
    }
    Join1Run run;
    if (!join1_take_request(*pReq, run.owned) || !join1_request_valid(*pReq, run.owned.ctx))
        return -1;
    if (WINIBackupFiles() != 0) {
        syslog(LOG_ERR, "%s(%d) backup files failed\n", __func__, __LINE__);
        join1_state(ZELK_WIN_STATE_ERROR);
        return -1;
    }
    // The configuration step that clears a domain asks for no restart.
    run.restart = run.owned.ctx.blNoServiceRestart == 0;
    Join1Step step = run.owned.ctx.mode == 0 ? join1_leave_domain(run) : join1_join_domain(run);
    if (step == Join1Step::Go)
        step = join1_start_service(run);
    switch (step) {
    case Join1Step::Abort:
        return -1;
    case Join1Step::Restore:
        join1_restore(run);
        return -1;
    case Join1Step::Go:
        break;
    }
    join1_finish(run);
    return 0;
}
