/*
 * Turns a stop, start, restart or reload of a service into rc scripts, signals or library calls,
 * and answers with bits that say what was acted on. ServiceRows hands out a constant table of
 * handlers; each takes the action number and returns its done bits or 0. Plain services go through
 * RunRcWords, which picks one script word per action, while others use RunStopThenStart,
 * RunWebServer or a switch of their own. The handlers keep no state between calls, so what matters
 * is the order of the rows and of the commands inside a handler.
 */
#include "shares/internal/net_service.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/internal/rc_script.h"
#include "core/internal/shared_folder.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "ylib_proc.h"
#include "zelk_afputil.h"
#include "zelk_ftputil.h"
#include "zelk_netbkp.h"
#include "zelk_service.h"
#include "zelk_wins.h"

namespace ylib::netsvc {
namespace {

using rc::RunProgram;
using rc::RunRcScriptNamed;

// The tables with one slot per action are indexed with the action number less one, so their order
// must stay as given here.
constexpr int kServiceActionCount = 4; // stop, start, restart, reload

// The status tests of the table. A script that cannot be run answers -1
// (never the runner's 255), so "not -1" and "non-negative" agree here; both
// are kept to read as the table does.
enum class ServiceStatusTest { Zero, NotFailed, NonNegative };

// A script that ran and answered 1 passes NotFailed and NonNegative but not Zero; with -1 all
// three tests give 0.
uint32_t ServiceDoneIf(ServiceStatusTest test, int status, uint32_t done)
{
    switch (test) {
    case ServiceStatusTest::Zero:
        return status == 0 ? done : 0;
    case ServiceStatusTest::NotFailed:
        return status != -1 ? done : 0;
    case ServiceStatusTest::NonNegative:
        return status >= 0 ? done : 0;
    }
    return 0;
}

// A signal to the process of a pid file, sent here rather than through a
// shell line that splices the file's text into a command: 0 or -1.
int ServiceHupPidFile(const char *szPidFile) { return YLIBCProcSignalByPidFile(szPidFile, SIGHUP) == 0 ? 0 : -1; }

// A row whose every action is one rc-script word (nullptr: nothing).
struct RcWords {
    const char *script;
    std::array<const char *, kServiceActionCount> words; // stop, start, restart, reload
    uint32_t done;
    ServiceStatusTest test;
};

// The action must be 1 to 4, because action - 1 is used as the index. Action 3 on a row with
// kStopStartRestart picks words[2], "restart".
uint32_t RunRcWords(const RcWords &row, int action)
{
    const char *word = row.words[static_cast<std::size_t>(action - 1)];
    if (word == nullptr)
        return 0;
    return ServiceDoneIf(row.test, RunRcScriptNamed(row.script, word), row.done);
}

// The empty fourth slot makes a reload report 0 without running anything, unless the handler takes
// the reload itself first, as ActNfs and RunWebServer do.
constexpr std::array<const char *, kServiceActionCount> kStopStartRestart = {"stop", "start", "restart", nullptr};
// For services whose reload is carried out as a full restart.
constexpr std::array<const char *, kServiceActionCount> kReloadRestarts = {"stop", "start", "restart", "restart"};

// Rows that stop, start, or stop and then start only when the stop ran; the
// last command's status decides.
uint32_t RunStopThenStart(const char *szScript, uint32_t done, int action)
{
    int status = 0;
    switch (action) {
    case ZELK_SERVICE_STOP:
        status = RunRcScriptNamed(szScript, "stop");
        break;
    case ZELK_SERVICE_START:
        status = RunRcScriptNamed(szScript, "start");
        break;
    case ZELK_SERVICE_RESTART:
        status = RunRcScriptNamed(szScript, "stop");
        // A stop that ran but answered 1 still lets the start go ahead. Only a negative status
        // skips the start, and that status then yields no bit.
        if (status >= 0)
            status = RunRcScriptNamed(szScript, "start");
        break;
    // A reload ends here: no script is run and no bit is set.
    default:
        return 0;
    }
    return ServiceDoneIf(ServiceStatusTest::NonNegative, status, done);
}

// The tests differ by action: stop, and the start half of a restart, need exit status 0, a plain
// start only has to run, and a reload goes by signal instead of by script.
uint32_t ActAfp(int action)
{
    constexpr const char *kScript = "S81atalk.sh";
    switch (action) {
    case ZELK_SERVICE_STOP:
        return ServiceDoneIf(ServiceStatusTest::Zero, RunRcScriptNamed(kScript, "stop"), ZELK_SERVICE_DONE_AFP);
    case ZELK_SERVICE_START:
        // Reported whatever the script answers, as long as it ran.
        return ServiceDoneIf(ServiceStatusTest::NotFailed, RunRcScriptNamed(kScript, "start"), ZELK_SERVICE_DONE_AFP);
    case ZELK_SERVICE_RESTART:
        // The status of the stop is not looked at, so a failed stop does not keep the start from
        // running.
        RunRcScriptNamed(kScript, "stop");
        return ServiceDoneIf(ServiceStatusTest::Zero, RunRcScriptNamed(kScript, "start"), ZELK_SERVICE_DONE_AFP);
    case ZELK_SERVICE_RELOAD:
        if (ZELKAFPQueryNetwork() <= 0 || ZELKAFPIsRunning() != 1)
            return 0;
        // The printer daemon of AppleTalk rereads with the file server; the
        // server's own hang-up is what the bit reports.
        if (ServiceHupPidFile(ZELK_AFPD_PIDFILE) != 0)
            return 0;
        // killall answers non-zero when it finds no papd. That result is left out, so the bit
        // stands once the file server has its signal.
        RunProgram("/usr/bin/killall", {"-HUP", "papd"});
        return ZELK_SERVICE_DONE_AFP;
    }
    return 0;
}

// Stop returns at once. Start, restart and reload leave their case through break to reach the
// cache clearing at the end, even when the script failed or Samba is switched off.
uint32_t ActSmb(int action)
{
    constexpr const char *kScript = "S80samba.sh";
    uint32_t done = 0;
    switch (action) {
    case ZELK_SERVICE_STOP:
        return ServiceDoneIf(ServiceStatusTest::NotFailed, RunRcScriptNamed(kScript, "stop"), ZELK_SERVICE_DONE_SMB);
    case ZELK_SERVICE_START:
        done = ServiceDoneIf(ServiceStatusTest::NotFailed, RunRcScriptNamed(kScript, "start"), ZELK_SERVICE_DONE_SMB);
        break;
    case ZELK_SERVICE_RESTART:
        // Either half is enough for the bit: when the stop could not be run but the start could,
        // the restart still counts as done.
        done = ServiceDoneIf(ServiceStatusTest::NotFailed, RunRcScriptNamed(kScript, "stop"), ZELK_SERVICE_DONE_SMB);
        done |= ServiceDoneIf(ServiceStatusTest::NotFailed, RunRcScriptNamed(kScript, "start"), ZELK_SERVICE_DONE_SMB);
        break;
    case ZELK_SERVICE_RELOAD:
        if (BlZELKWinSambaEnabled() == 1) {
            // Both daemons are signalled whatever the first answer is, and one delivered signal
            // sets the bit.
            done = ServiceDoneIf(ServiceStatusTest::Zero, ServiceHupPidFile("/var/run/nmbd.pid"), ZELK_SERVICE_DONE_SMB);
            done |= ServiceDoneIf(ServiceStatusTest::Zero, ServiceHupPidFile("/var/run/smbd.pid"), ZELK_SERVICE_DONE_SMB);
        }
        break;
    default:
        return 0;
    }
    // Answers of the old share set must not outlive a (re)started service.
    ZELKWinClearDomainShareCache();
    return done;
}

// Start, restart and reload depend on the runftpd setting, but stop does not, so a daemon that
// still runs after the setting was turned off can be ended.
uint32_t ActFtp(int action)
{
    constexpr const char *kScript = "S99ftpd.sh";
    switch (action) {
    case ZELK_SERVICE_STOP:
        return KillByName("ftpd") == 0 ? ZELK_SERVICE_DONE_FTP : 0;
    case ZELK_SERVICE_START:
        if (!FtpSwitchOn())
            return 0;
        return ServiceDoneIf(ServiceStatusTest::NotFailed, RunRcScriptNamed(kScript, "start"), ZELK_SERVICE_DONE_FTP);
    case ZELK_SERVICE_RESTART:
        // The kill stands first in the test, so it is tried even with the switch off; the restart
        // then starts nothing and reports 0.
        if (YLIBCProcKill("ftpd", 0) < 0 || !FtpSwitchOn())
            return 0;
        // The old daemon's listening socket needs a moment to go.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return ServiceDoneIf(ServiceStatusTest::NotFailed, RunRcScriptNamed(kScript, "start"), ZELK_SERVICE_DONE_FTP);
    case ZELK_SERVICE_RELOAD:
        if (!FtpSwitchOn())
            return 0;
        // killall also answers non-zero when there is no ftpd to signal, so a reload without a
        // running daemon reports 0.
        return ServiceDoneIf(ServiceStatusTest::Zero, RunProgram("/usr/bin/killall", {"-HUP", "ftpd"}), ZELK_SERVICE_DONE_FTP);
    }
    return 0;
}

// Translates the action number by position into the constants of the SFTP call. As in RunRcWords,
// the action must be 1 to 4.
uint32_t ActSftp(int action)
{
    constexpr std::array<int, kServiceActionCount> kSftpAction = {ZELK_SFTP_STOP, ZELK_SFTP_START, ZELK_SFTP_RESTART,
                                                       ZELK_SFTP_RELOAD};
    return ZELKSFTPServiceAction(kSftpAction[static_cast<std::size_t>(action - 1)]) == 0 ? ZELK_SERVICE_DONE_SFTP
                                                                                         : 0;
}

uint32_t ActMedia(int action)
{
    return RunRcWords({"S86zelkdms.sh", kReloadRestarts, ZELK_SERVICE_DONE_MEDIA, ServiceStatusTest::NonNegative}, action);
}

// Runs nothing and gives its bit for whatever action is asked.
uint32_t ActReport800(int) { return ZELK_SERVICE_DONE_800; }

uint32_t ActIndex(int action)
{
    return RunRcWords({"S66zelkindexd.sh", kReloadRestarts, ZELK_SERVICE_DONE_INDEX, ServiceStatusTest::NonNegative},
                      action);
}

// The surveillance group: the daemons surveillance needs and surveillance
// itself, started from the databases up and stopped from the top down.
struct GroupMember {
    const char *script;
    uint32_t done;
};
// Script and bit repeat those of the service's own handler where there is one (the two databases
// have none), so a renamed script must be changed in both places.
constexpr GroupMember kGroupSurveillance = {"S82surveillance.sh", ZELK_SERVICE_DONE_SURV};
constexpr GroupMember kGroupMedia = {"S86zelkdms.sh", ZELK_SERVICE_DONE_MEDIA};
constexpr GroupMember kGroupIndex = {"S66zelkindexd.sh", ZELK_SERVICE_DONE_INDEX};
constexpr GroupMember kGroupLogd = {"S23zelklogd.sh", ZELK_SERVICE_DONE_LOGD};
constexpr GroupMember kGroupPgsql = {"S20pgsql.sh", ZELK_SERVICE_DONE_PGSQL};
constexpr GroupMember kGroupMysql = {"S21mysql.sh", ZELK_SERVICE_DONE_MYSQL};

// Runs the word on the members strictly in list order and goes on after a failure. If the second
// of three scripts cannot be run, the first and third still run and their two bits are returned.
uint32_t RunGroupMembers(std::initializer_list<GroupMember> members, const char *szWord)
{
    uint32_t done = 0;
    for (const GroupMember &m : members)
        done |= ServiceDoneIf(ServiceStatusTest::NonNegative, RunRcScriptNamed(m.script, szWord), m.done);
    return done;
}

uint32_t ActSurveillanceGroup(int action)
{
    switch (action) {
    case ZELK_SERVICE_STOP:
        return RunGroupMembers({kGroupSurveillance, kGroupMedia, kGroupIndex, kGroupLogd, kGroupPgsql, kGroupMysql}, "stop");
    case ZELK_SERVICE_START:
        return RunGroupMembers({kGroupPgsql, kGroupMysql, kGroupLogd, kGroupIndex, kGroupMedia, kGroupSurveillance}, "start");
    case ZELK_SERVICE_RESTART:
    // Reload shares the path of restart, so it also takes every member down and up again.
    case ZELK_SERVICE_RELOAD: {
        // The databases restart in place; what stands on them stops first.
        RunGroupMembers({kGroupSurveillance, kGroupMedia, kGroupIndex, kGroupLogd}, "stop");
        // Bits come only from this restart and from the starts after it; the answers of the stops
        // above are dropped.
        const uint32_t done = RunGroupMembers({kGroupPgsql, kGroupMysql}, "restart");
        return done | RunGroupMembers({kGroupLogd, kGroupIndex, kGroupMedia, kGroupSurveillance}, "start");
    }
    }
    return 0;
}

// Handles stop and start; restart and reload fall through to 0.
uint32_t ActNetBackup(int action)
{
    constexpr const char *kCancelAll = "/usr/zelk/bin/backup_taskcancel_all";
    switch (action) {
    case ZELK_SERVICE_STOP: {
        struct stat st;
        // The program is run only if it exists, and before the enabled test, so a stop reaches it
        // even when network backup is switched off.
        if (::stat(kCancelAll, &st) == 0)
            RunProgram(kCancelAll, {});
        if (BlZELKNetBkpIsEnabled() != 1)
            return 0;
        return ZELKNetBkpServiceAction(ZELK_NETBKP_STOP) == 0 ? ZELK_SERVICE_DONE_NETBKP : 0;
    }
    case ZELK_SERVICE_START:
        if (BlZELKNetBkpIsEnabled() != 1)
            return 0;
        return ZELKNetBkpServiceAction(ZELK_NETBKP_START) == 0 ? ZELK_SERVICE_DONE_NETBKP : 0;
    }
    return 0;
}

// A web server: three rc words, and a reload that hangs up its process.
uint32_t RunWebServer(const char *szScript, const char *szPidFile, int action)
{
    // Reload has to be taken before RunRcWords, where the empty fourth word would turn it into
    // nothing. ServiceHupPidFile answers 0 or -1, so here NonNegative means that the signal was
    // delivered.
    if (action == ZELK_SERVICE_RELOAD)
        return ServiceDoneIf(ServiceStatusTest::NonNegative, ServiceHupPidFile(szPidFile), ZELK_SERVICE_DONE_WEB);
    return RunRcWords({szScript, kStopStartRestart, ZELK_SERVICE_DONE_WEB, ServiceStatusTest::NonNegative}, action);
}

// The three web handlers set the same bit, so the answer tells that a web server was acted on, not
// which one.
uint32_t ActWebSys(int action) { return RunWebServer("S97apache-sys.sh", "/var/run/httpd-sys.pid", action); }
uint32_t ActWebUser(int action) { return RunWebServer("S97apache-user.sh", "/var/run/httpd-user.pid", action); }
uint32_t ActWebDav(int action)
{
    return RunWebServer("S97apache-webdav.sh", "/var/run/httpd-webdav.pid", action);
}

// Runs nothing either, but unlike ActReport800 it answers only stop and start.
uint32_t ActReport200(int action)
{
    return action == ZELK_SERVICE_STOP || action == ZELK_SERVICE_START ? ZELK_SERVICE_DONE_200 : 0;
}

// The second script gets the word even when the first one fails, and one exit status of 0 is
// enough for the bit.
uint32_t ActPrint(int action)
{
    constexpr std::array<const char *, kServiceActionCount> kWords = {"stop", "start", "restart", "reload"};
    uint32_t done = 0;
    for (const char *script : {"S55cupsd.sh", "S56gcpd.sh"})
        done |= RunRcWords({script, kWords, ZELK_SERVICE_DONE_PRINT, ServiceStatusTest::Zero}, action);
    return done;
}

uint32_t ActCron(int action) { return RunStopThenStart("S04crond.sh", ZELK_SERVICE_DONE_CRON, action); }
uint32_t ActThumb(int action) { return RunStopThenStart("S77zelkmkthumbd.sh", ZELK_SERVICE_DONE_THUMB, action); }
uint32_t ActFlv(int action) { return RunStopThenStart("S88zelkmkflvd.sh", ZELK_SERVICE_DONE_FLV, action); }
uint32_t ActSurveillance(int action)
{
    return RunStopThenStart("S82surveillance.sh", ZELK_SERVICE_DONE_SURV, action);
}

uint32_t ActNfs(int action)
{
    if (action != ZELK_SERVICE_RELOAD)
        return RunRcWords({"S83nfsd.sh", kStopStartRestart, ZELK_SERVICE_DONE_NFS, ServiceStatusTest::NonNegative},
                          action);
    // Without a kernel server there is nothing to re-export to.
    if (YLIBCProcIsProcAlive("[nfsd]") != 1)
        return ZELK_SERVICE_DONE_NFS;
    // exportfs -ar brings the kernel's exports in line with the export files, so changed rules
    // take effect without a restart of the server.
    return ServiceDoneIf(ServiceStatusTest::NonNegative, RunProgram("/usr/sbin/exportfs", {"-ar"}), ZELK_SERVICE_DONE_NFS);
}

// Acts on stop only and has no done bit: the answer is 0 even when marks were removed. On Linux,
// unlink fails with EISDIR on a folder, which is the one failure that needs a second step; a mark
// that is not there needs none.
uint32_t ActRecoveryMarks(int action)
{
    if (action == ZELK_SERVICE_STOP) {
        // Whatever holds a mark's name is a mark: a folder someone made
        // there cannot be unlinked, so it is set aside (never emptied by
        // path, never followed).
        for (const char *mark : {"/tmp/do_recover.chk", "/tmp/do_recover_status.chk"})
            if (::unlink(mark) != 0 && errno == EISDIR)
                (void)ylib::shared::SetAside(mark);
    }
    return 0;
}

uint32_t ActZeroconf(int action)
{
    return RunRcWords({"S99avahi.sh", kStopStartRestart, ZELK_SERVICE_DONE_ZEROCONF, ServiceStatusTest::NonNegative},
                      action);
}

// This row spells out its own words because the reload word of its script is "hup".
uint32_t ActRelay(int action)
{
    return RunRcWords({"S13zelkrelayd.sh", {"stop", "start", "restart", "hup"}, ZELK_SERVICE_DONE_RELAY,
                       ServiceStatusTest::NonNegative},
                      action);
}

// Needs exit status 0 here, while the surveillance group accepts any status of the same script
// that is not negative.
uint32_t ActLogd(int action)
{
    return RunRcWords({"S23zelklogd.sh", kStopStartRestart, ZELK_SERVICE_DONE_LOGD, ServiceStatusTest::Zero}, action);
}

uint32_t ActIscsi(int action)
{
    return RunRcWords({"S78iscsitrg.sh", kStopStartRestart, ZELK_SERVICE_DONE_ISCSI, ServiceStatusTest::NonNegative},
                      action);
}

uint32_t ActNslcd(int action)
{
    return RunRcWords({"S11nslcd.sh", kStopStartRestart, ZELK_SERVICE_DONE_NSLCD, ServiceStatusTest::NonNegative},
                      action);
}

uint32_t ActSlapd(int action)
{
    return RunRcWords({"S10slapd.sh", kStopStartRestart, ZELK_SERVICE_DONE_SLAPD, ServiceStatusTest::NonNegative},
                      action);
}

// The place of a row is its turn in the walk, so moving one changes the order in which services
// are handled. The flag is true for rows that step back while the group bit is set.
// ActSurveillanceGroup runs the media, index and surveillance scripts itself, and without the flag
// they would run twice in one walk.
constexpr ServiceRow kServiceRows[] = {
    {ZELK_SERVICE_AFP, false, ActAfp},
    {ZELK_SERVICE_SMB, false, ActSmb},
    {ZELK_SERVICE_FTP, false, ActFtp},
    {ZELK_SERVICE_SFTP, false, ActSftp},
    {ZELK_SERVICE_MEDIA, true, ActMedia},
    {ZELK_SERVICE_REPORT_800, true, ActReport800},
    {ZELK_SERVICE_INDEX, true, ActIndex},
    {ZELK_SERVICE_SURV_GROUP, false, ActSurveillanceGroup},
    {ZELK_SERVICE_NETBKP, false, ActNetBackup},
    {ZELK_SERVICE_WEB_SYS, false, ActWebSys},
    {ZELK_SERVICE_WEB_USER, false, ActWebUser},
    {ZELK_SERVICE_WEBDAV, false, ActWebDav},
    {ZELK_SERVICE_REPORT_200, true, ActReport200},
    {ZELK_SERVICE_PRINT, false, ActPrint},
    {ZELK_SERVICE_CRON, false, ActCron},
    {ZELK_SERVICE_THUMB, false, ActThumb},
    {ZELK_SERVICE_FLV, false, ActFlv},
    {ZELK_SERVICE_SURV, true, ActSurveillance},
    {ZELK_SERVICE_NFS, false, ActNfs},
    {ZELK_SERVICE_RECOVER, false, ActRecoveryMarks},
    {ZELK_SERVICE_ZEROCONF, false, ActZeroconf},
    {ZELK_SERVICE_RELAY, false, ActRelay},
    {ZELK_SERVICE_LOGD, false, ActLogd},
    {ZELK_SERVICE_ISCSI, false, ActIscsi},
    {ZELK_SERVICE_NSLCD, false, ActNslcd},
    {ZELK_SERVICE_SLAPD, false, ActSlapd},
};
// Stops the build when a row is added or lost by accident; a wanted change of the table must
// change this number too.
static_assert(std::size(kServiceRows) == 26);

} // namespace

// The span refers to a constant table with static storage, so it stays valid as long as the
// program runs.
std::span<const ServiceRow> ServiceRows() { return kServiceRows; }

// Passes 0 to 9 list, kill and wait; pass 10 only lists, and gives -1 if something is left.
// Listing again is needed because a killed process takes a moment to vanish and others may have
// started meanwhile.
int KillByName(const char *szName)
{
    constexpr int kPasses = 10;
    pid_t pids[YLIB_PROC_PS_MAX];
    for (int pass = 0;; ++pass) {
        const int found = YLIBCProcPs(szName, pids, YLIB_PROC_PS_MAX);
        if (found < 0)
            return -1;
        if (found == 0)
            return 0;
        if (pass == kPasses)
            return -1;
        // The count can be higher than the array holds. Only the stored ids are used, and
        // processes beyond them are left to the next pass.
        const int stored = found < YLIB_PROC_PS_MAX ? found : YLIB_PROC_PS_MAX;
        // Only positive ids go to kill: 0 would signal the caller's own process group, and -1
        // every process it may signal.
        for (int i = 0; i < stored; ++i)
            if (pids[i] > 0)
                ::kill(pids[i], SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool FtpSwitchOn()
{
    // A lock that cannot be had within the wait counts as "off", so ActFtp then starts nothing and
    // sends no reload.
    if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_SH | YLIB_LOCK_NB, 10) != 0)
        return false;
    char value[20] = {};
    const int got = YLIBCFileGetKeyValue(YLIB_INFO_CONF, "runftpd", value, sizeof value, 0);
    YLIBCFileUnlock(YLIB_LOCK_ZELKINFO);
    // The value was copied to a local buffer, so it can be compared after the unlock. A missing
    // key (0) and a failed read (negative) both mean off.
    return got > 0 && ::strcasecmp(value, "yes") == 0;
}

} // namespace ylib::netsvc
