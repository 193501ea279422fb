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
        explicit_bzero(password.data(), password.size());
        explicit_bzero(ctx.szDCList, sizeof ctx.szDCList);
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
    explicit_bzero(j.password.data(), j.password.size());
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
    Join1Owned j;
    if (!join1_upper(pReq->szDomain, j.domain.data(), ZELK_WINJOIN_DOMAIN_MAX)) {
        syslog(LOG_ERR, "%s(%d) YLIBCUnicodeUTF8StrUpper error:%x\n", __func__, __LINE__,
               static_cast<unsigned>(YLIBCErrorGetCode()));
        join1_state(ZELK_WIN_STATE_ERROR);
        return -1;
    }
    j.user = pReq->szUser;
    j.password = pReq->szPasswd;
    ZELKWINJOIN &ctx = j.ctx;
    ctx.mode = pReq->mode;
    ctx.blNoServiceRestart = pReq->blNoServiceRestart;
    ctx.szDomain = j.domain.data();
    ctx.szUser = j.user.data();
    ctx.szPasswd = j.password.data();
    std::snprintf(ctx.szDCAddr, sizeof ctx.szDCAddr, "%.*s",
                  static_cast<int>(strnlen(pReq->szDCAddr, sizeof pReq->szDCAddr)),
                  pReq->szDCAddr);
    if (pReq->szRealm[0] != '\0' &&
        !join1_upper(pReq->szRealm, ctx.szRealm, static_cast<int>(sizeof ctx.szRealm)))
        syslog(LOG_ERR, "%s(%d) YLIBCUnicodeUTF8StrUpper error:%x\n", __func__, __LINE__,
               static_cast<unsigned>(YLIBCErrorGetCode()));
    if (pReq->szWorkgroup[0] != '\0' &&
        !join1_upper(pReq->szWorkgroup, ctx.szWorkgroup, static_cast<int>(sizeof ctx.szWorkgroup)))
        syslog(LOG_ERR, "%s(%d) YLIBCUnicodeUTF8StrUpper error:%x\n", __func__, __LINE__,
               static_cast<unsigned>(YLIBCErrorGetCode()));

    // Refused before anything is written: nothing to restore.
    if (ctx.mode == 0 && BlWINIIsValidWorkgroup(ctx.szDomain) != 0) {
        syslog(LOG_ERR, "%s(%d) bad parameters\n", __func__, __LINE__);
        join1_state("Invalid workgroup name.");
        return -1;
    }
    if (!zelk::wins::JoinContextValid(ctx) ||
        strnlen(pReq->szDCAddr, sizeof pReq->szDCAddr) >= sizeof pReq->szDCAddr) {
        syslog(LOG_ERR, "%s(%d) bad parameters", __func__, __LINE__);
        join1_state(ZELK_WIN_STATE_ERROR);
        return -1;
    }
    if (WINIBackupFiles() != 0) {
        syslog(LOG_ERR, "%s(%d) backup files failed\n", __func__, __LINE__);
        join1_state(ZELK_WIN_STATE_ERROR);
        return -1;
    }

    // The configuration step that clears a domain asks for no restart.
    const bool restart = ctx.blNoServiceRestart == 0;
    bool stopped = false;
    bool ok = true;
    if (ctx.mode == 0) {
        if (restart) {
            if (ZelkWinNetwork(0) != 1) {
                syslog(LOG_ERR, "%s(%d) win network error:%x", __func__, __LINE__,
                       static_cast<unsigned>(YLIBCErrorGetCode()));
                join1_state(ZELK_WIN_STATE_ERROR);
                return -1;
            }
            stopped = true;
        }
        if (WININssSwitchSet(0) != 0) {
            syslog(LOG_ERR, "%s(%d) modify nsswitch failed", __func__, __LINE__);
            join1_state(ZELK_WIN_STATE_ERROR);
            ok = false;
        } else if (ErrWINISmbConfModify1(&ctx, 0, 0) != 0) {
            syslog(LOG_ERR, "%s(%d) modify smb failed:%x", __func__, __LINE__,
                   static_cast<unsigned>(YLIBCErrorGetCode()));
            join1_state(ZELK_WIN_STATE_ERROR);
            ok = false;
        }
    } else {
        syslog(LOG_ERR, "%s:%d specify domain name=%s", __FILE_NAME__, __LINE__, ctx.szDomain);
        if (std::strchr(ctx.szDomain, '.') == nullptr && ctx.szWorkgroup[0] == '\0' &&
            std::strlen(ctx.szDomain) < sizeof ctx.szWorkgroup)
            std::strcpy(ctx.szWorkgroup, ctx.szDomain);
        bool ads = true;
        if (WINIAdsJoin(&ctx) != 0) {
            ads = false;
            if (WININt4Join(&ctx) != 0) {
                join1_start_dc_test(j.ctx);
                ok = false;
            }
        }
        char dc[1024] = {};
        if (ok && WINIGetRecentDC(ads ? "ads:dc_name" : "rpc:desthost",
                                  ads ? "ads:mtime" : "rpc:mtime", dc, sizeof dc) == 1 &&
            ZELKNetIsConnected(dc, 445, 5) != 1) {
            syslog(LOG_ERR,
                   "%s:%d 445/tcp for DC [%s] is unreachable. Please check your network or "
                   "firewall settings.",
                   __FILE_NAME__, __LINE__, dc);
            join1_state(kJoin1Unreachable);
            join1_start_dc_test(j.ctx);
            ok = false;
        }
        if (ok && restart) {
            if (ZelkWinNetwork(0) != 1) {
                syslog(LOG_ERR, "%s(%d) stop samba service failed\n", __func__, __LINE__);
                join1_state(ZELK_WIN_STATE_ERROR);
                ok = false;
            } else {
                stopped = true;
                sleep(1);
            }
        }
        if (ok && WININssSwitchSet(1) != 0) {
            syslog(LOG_ERR, "%s(%d) modify nsswitch failed\n", __func__, __LINE__);
            join1_state(ZELK_WIN_STATE_ERROR);
            ok = false;
        }
    }
    if (ok && restart && ZelkWinNetwork(1) != 1) {
        syslog(LOG_ERR, "%s(%d) ZelkWinNetwork fail", __func__, __LINE__);
        join1_state(ZELK_WIN_STATE_ERROR);
        ok = false;
    }
    if (!ok) {
        syslog(LOG_ERR, "%s(%d), Restore", __func__, __LINE__);
        WINIRestoreFiles();
        if (stopped)
            ZelkWinNetwork(1);
        return -1;
    }
    if (ctx.mode == 1) {
        WINISetAuthUser(ctx.szDomain, ctx.szUser, ctx.szPasswd);
        join1_start_list_builder(j);
    }
    unlink(ZELK_PRIVATE_DIR "/.cannot_connect_to_dc");
    join1_state("success");
    return 0;
}
