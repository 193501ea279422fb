// The file-service control: which rc scripts and signals each service bit
// and action leads to, in order, and which done bits come back.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "ylib_lock.h"
#include "ylib_proc.h"
#include "zelk_service.h"
#include "zelk_wins.h"

namespace {

using namespace ylib_testing;
using Strings = std::vector<std::string>;

// "script action" of every rc-script run, in order.


bool srvmgrFree()
{
    // Probes by taking the lock itself: exclusive and without blocking, so a lock still held by
    // the call under test shows up as false at once.
    if (YLIBCFileLock(YLIB_LOCK_SRVMGR | YLIB_LOCK_EX | YLIB_LOCK_NB, 1) != 0)
        return false;
    // The probe gives the lock back, or it would block the next service call of the same test.
    YLIBCFileUnlock(YLIB_LOCK_SRVMGR);
    return true;
}


class NetService : public ::testing::Test {
protected:
    void SetUp() override
    {
        ylib_testing::installRcScripts();
        ylib_testing::installExportfs();
        // The starting switches are FTP off and Samba on. Expectations below rest on them, such as
        // the missing FTP script in the MTU event. A test that writes this file again replaces it
        // whole, so a switch it does not repeat is unset from then on.
        writeFile("/etc/zelkinfo.conf", "runftpd=\"no\"\nrunsamba=\"yes\"\n");
    }
};

// A zero mask alone is not yet an empty request, since an event can add service bits. Both ways of
// adding none are tried: no record, and a record whose event is 0.
TEST_F(NetService, EmptyRequestIsRefusedBeforeTheLock)
{
    SERVICE_PLUGIN_DATA noEvent{};
    for (PSERVICE_PLUGIN_DATA event : {static_cast<PSERVICE_PLUGIN_DATA>(nullptr), &noEvent}) {
        // Clears the code first, so the second pass cannot succeed on the code the first one left.
        YLIBCErrorSet(0, "", 0);
        EXPECT_EQ(YLIBNetService(0, ZELK_SERVICE_RESTART, event), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    EXPECT_TRUE(ylib_testing::rcRuns().empty());
}

// The mask is 0, so the services come from the event alone. AFP and SMB restart as a stop and a
// start, while zeroconf hands its script a single restart. Each service finishes before the next
// begins.
TEST_F(NetService, HostNameEventRestartsAfpSmbAndZeroconf)
{
    SERVICE_PLUGIN_DATA event{};
    event.event = ZELK_SERVICE_EVENT_HOSTNAME;
    EXPECT_EQ(YLIBNetService(0, ZELK_SERVICE_RESTART, &event),
              static_cast<int>(ZELK_SERVICE_DONE_AFP | ZELK_SERVICE_DONE_SMB | ZELK_SERVICE_DONE_ZEROCONF));
    EXPECT_EQ(ylib_testing::rcRuns(), (Strings{"S81atalk.sh stop", "S81atalk.sh start", "S80samba.sh stop",
                                 "S80samba.sh start", "S99avahi.sh restart"}));
    EXPECT_EQ(event.result, 0) << "the caller's record is only read";
    EXPECT_TRUE(srvmgrFree());
}

// Compares the scripts an event leads to when the mask itself is 0, in the order in which the
// services are handled.
TEST_F(NetService, EventBitsWidenTheMask)
{
    struct Row {
        int event;
        Strings runs;
    };
    // In the MTU row S23zelklogd.sh starts twice on purpose: first within the surveillance group,
    // between the databases and the index daemon, and again from the log daemon's own row after
    // the relay. Removing either entry as a duplicate breaks the comparison.
    const std::vector<Row> rows = {
        {ZELK_SERVICE_EVENT_IP,
         {"S81atalk.sh start", "S80samba.sh start", "S99avahi.sh start", "S13zelkrelayd.sh start",
          "S78iscsitrg.sh start"}},
        // Everything but the media server, bit 0x800, surveillance alone, the
        // LDAP services and the system web server; FTP is switched off and
        // the group takes over the rows it covers.
        {ZELK_SERVICE_EVENT_MTU,
         {"S81atalk.sh start",    "S80samba.sh start",       "S99sftpd.sh start",      "S20pgsql.sh start",
          "S21mysql.sh start",    "S23zelklogd.sh start",    "S66zelkindexd.sh start", "S86zelkdms.sh start",
          "S82surveillance.sh start", "S97apache-user.sh start", "S97apache-webdav.sh start",
          "S55cupsd.sh start",    "S56gcpd.sh start",        "S04crond.sh start",      "S77zelkmkthumbd.sh start",
          "S88zelkmkflvd.sh start", "S83nfsd.sh start",      "S99avahi.sh start",      "S13zelkrelayd.sh start",
          "S23zelklogd.sh start", "S78iscsitrg.sh start"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.event);
        // Recorded runs pile up across calls, so they are cleared for the row to be compared with
        // its own runs alone.
        ylib_testing::clearRcCalls();
        SERVICE_PLUGIN_DATA event{};
        event.event = row.event;
        // The done bits are not compared here; it is enough that the call did not fail with -1.
        EXPECT_GE(YLIBNetService(0, ZELK_SERVICE_START, &event), 0);
        EXPECT_EQ(ylib_testing::rcRuns(), row.runs);
    }
}

// With every bit set the request is not empty, so an action that no service knows is no error: the
// answer is 0, not -1. Even the bits that only report and run no script stay clear.
TEST_F(NetService, UnknownActionTakesTheLockAndRunsNothing)
{
    EXPECT_EQ(YLIBNetService(0xFFFFFFFFu, 5, nullptr), 0);
    EXPECT_EQ(YLIBNetService(0xFFFFFFFFu, 0, nullptr), 0);
    EXPECT_TRUE(ylib_testing::rcRuns().empty());
    EXPECT_TRUE(srvmgrFree());
}

// One service bit and action: the scripts run and the done bits, with the
// statuses the scripts answer.
TEST_F(NetService, RowsRunTheirScriptsAndTestTheirStatus)
{
    // A status of std::nullopt makes the script impossible to run, which differs from a script
    // that runs and answers a failure. Scripts not listed in statuses answer success. The done
    // bits and the runs are compared apart, because a script can run and still leave its bit
    // clear.
    struct Row {
        const char *what;
        uint32_t mask;
        int action;
        std::vector<std::pair<std::string, std::optional<int>>> statuses; // "script action"
        uint32_t done;
        Strings runs;
    };
    // The services judge a script differently. AFP start and SMB accept any status of a script
    // that ran, AFP stop and the log daemon want 0, and printing is done if one of its two daemons
    // is. The surveillance group stops from surveillance down to the databases and starts the
    // other way round; its reload does both, with the databases restarted in between. A mask of
    // bits without a handler gives 0, not an error.
    const std::vector<Row> rows = {
        {"AFP start counts whatever the script answers", ZELK_SERVICE_AFP, ZELK_SERVICE_START,
         {{"S81atalk.sh start", 1}}, ZELK_SERVICE_DONE_AFP, {"S81atalk.sh start"}},
        {"AFP stop wants status 0", ZELK_SERVICE_AFP, ZELK_SERVICE_STOP, {{"S81atalk.sh stop", 1}}, 0,
         {"S81atalk.sh stop"}},
        {"AFP restart counts the start", ZELK_SERVICE_AFP, ZELK_SERVICE_RESTART,
         {{"S81atalk.sh stop", 1}}, ZELK_SERVICE_DONE_AFP, {"S81atalk.sh stop", "S81atalk.sh start"}},
        {"SMB counts any status of a script that ran", ZELK_SERVICE_SMB, ZELK_SERVICE_START,
         {{"S80samba.sh start", 255}}, ZELK_SERVICE_DONE_SMB, {"S80samba.sh start"}},
        {"cron restart", ZELK_SERVICE_CRON, ZELK_SERVICE_RESTART, {}, ZELK_SERVICE_DONE_CRON,
         {"S04crond.sh stop", "S04crond.sh start"}},
        {"cron restart whose stop cannot run starts nothing", ZELK_SERVICE_CRON, ZELK_SERVICE_RESTART,
         {{"S04crond.sh stop", std::nullopt}}, 0, {"S04crond.sh stop"}},
        {"cron has no reload", ZELK_SERVICE_CRON, ZELK_SERVICE_RELOAD, {}, 0, {}},
        {"thumbnail stop with a failing script still ran", ZELK_SERVICE_THUMB, ZELK_SERVICE_STOP,
         {{"S77zelkmkthumbd.sh stop", 3}}, ZELK_SERVICE_DONE_THUMB, {"S77zelkmkthumbd.sh stop"}},
        {"log daemon wants status 0", ZELK_SERVICE_LOGD, ZELK_SERVICE_START, {{"S23zelklogd.sh start", 2}}, 0,
         {"S23zelklogd.sh start"}},
        {"relay reload is a hang-up", ZELK_SERVICE_RELAY, ZELK_SERVICE_RELOAD, {}, ZELK_SERVICE_DONE_RELAY,
         {"S13zelkrelayd.sh hup"}},
        {"media server reload restarts it", ZELK_SERVICE_MEDIA, ZELK_SERVICE_RELOAD, {},
         ZELK_SERVICE_DONE_MEDIA, {"S86zelkdms.sh restart"}},
        {"printing: either daemon reports", ZELK_SERVICE_PRINT, ZELK_SERVICE_RELOAD,
         {{"S55cupsd.sh reload", 1}}, ZELK_SERVICE_DONE_PRINT, {"S55cupsd.sh reload", "S56gcpd.sh reload"}},
        {"printing: neither daemon", ZELK_SERVICE_PRINT, ZELK_SERVICE_STOP,
         {{"S55cupsd.sh stop", 1}, {"S56gcpd.sh stop", 1}}, 0, {"S55cupsd.sh stop", "S56gcpd.sh stop"}},
        {"bit 0x800 only reports", ZELK_SERVICE_REPORT_800, ZELK_SERVICE_RELOAD, {}, ZELK_SERVICE_DONE_800, {}},
        {"bit 0x200 reports stop and start", ZELK_SERVICE_REPORT_200, ZELK_SERVICE_START, {},
         ZELK_SERVICE_DONE_200, {}},
        {"bit 0x200 reports no restart", ZELK_SERVICE_REPORT_200, ZELK_SERVICE_RESTART, {}, 0, {}},
        {"bit 0x800 under the group", ZELK_SERVICE_REPORT_800 | ZELK_SERVICE_SURV_GROUP, ZELK_SERVICE_RELOAD,
         {},
         ZELK_SERVICE_DONE_SURV | ZELK_SERVICE_DONE_MEDIA | ZELK_SERVICE_DONE_INDEX | ZELK_SERVICE_DONE_LOGD |
             ZELK_SERVICE_DONE_PGSQL | ZELK_SERVICE_DONE_MYSQL,
         {"S82surveillance.sh stop", "S86zelkdms.sh stop", "S66zelkindexd.sh stop", "S23zelklogd.sh stop",
          "S20pgsql.sh restart", "S21mysql.sh restart", "S23zelklogd.sh start", "S66zelkindexd.sh start",
          "S86zelkdms.sh start", "S82surveillance.sh start"}},
        {"group start from the databases up", ZELK_SERVICE_SURV_GROUP | ZELK_SERVICE_SURV, ZELK_SERVICE_START,
         {},
         ZELK_SERVICE_DONE_SURV | ZELK_SERVICE_DONE_MEDIA | ZELK_SERVICE_DONE_INDEX | ZELK_SERVICE_DONE_LOGD |
             ZELK_SERVICE_DONE_PGSQL | ZELK_SERVICE_DONE_MYSQL,
         {"S20pgsql.sh start", "S21mysql.sh start", "S23zelklogd.sh start", "S66zelkindexd.sh start",
          "S86zelkdms.sh start", "S82surveillance.sh start"}},
        {"the log daemon's own row runs beside the group", ZELK_SERVICE_SURV_GROUP | ZELK_SERVICE_LOGD,
         ZELK_SERVICE_STOP, {},
         ZELK_SERVICE_DONE_SURV | ZELK_SERVICE_DONE_MEDIA | ZELK_SERVICE_DONE_INDEX | ZELK_SERVICE_DONE_LOGD |
             ZELK_SERVICE_DONE_PGSQL | ZELK_SERVICE_DONE_MYSQL,
         {"S82surveillance.sh stop", "S86zelkdms.sh stop", "S66zelkindexd.sh stop", "S23zelklogd.sh stop",
          "S20pgsql.sh stop", "S21mysql.sh stop", "S23zelklogd.sh stop"}},
        {"the fixed order holds for a stop", ZELK_SERVICE_SLAPD | ZELK_SERVICE_AFP | ZELK_SERVICE_NFS,
         ZELK_SERVICE_STOP, {}, ZELK_SERVICE_DONE_SLAPD | ZELK_SERVICE_DONE_AFP | ZELK_SERVICE_DONE_NFS,
         {"S81atalk.sh stop", "S83nfsd.sh stop", "S10slapd.sh stop"}},
        {"bits without a handler", 0x200000u | 0x1000000u | 0x8000000u | 0x70000000u, ZELK_SERVICE_START, {},
         0, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Drops the runs of the row before, which would otherwise stand in front of this row's.
        ylib_testing::clearRcCalls();
        for (const auto &[scriptAction, status] : row.statuses) {
            // Splits at the first blank: in "S81atalk.sh stop" it is at index 11, so the script is
            // the first 11 characters and the action starts at index 12. An entry must therefore
            // hold the blank.
            const auto blank = scriptAction.find(' ');
            ylib_testing::setRcStatus(scriptAction.substr(0, blank), scriptAction.substr(blank + 1), status);
        }
        // The done bits are unsigned in the table while the call returns an int that is -1 on
        // failure, hence the cast.
        EXPECT_EQ(YLIBNetService(row.mask, row.action, nullptr), static_cast<int>(row.done));
        EXPECT_EQ(ylib_testing::rcRuns(), row.runs);
        // A status left set would reach later rows. The 1 given to "S81atalk.sh stop" would cost
        // the fixed-order row its AFP bit, since an AFP stop wants status 0.
        ylib_testing::clearRcStatuses();
    }
}

// SMB and AFP are used because their start counts any status of a script that ran. A clear bit can
// then only mean that the script was not run at all.
TEST_F(NetService, ScriptThatCannotRunLeavesItsBitClear)
{
    // The runner answers 255 for a missing program, which is also a status
    // a script can exit with: the script is looked for before the run.
    ASSERT_EQ(unlink("/usr/zelk/etc/rc.d/S80samba.sh"), 0);
    // The second way a script cannot run: the file is there but has no execute permission.
    ASSERT_EQ(chmod("/usr/zelk/etc/rc.d/S81atalk.sh", 0644), 0);
    // Zeroconf is the control: its script is intact and comes after the two broken ones, so its
    // bit shows that they do not end the call.
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_SMB | ZELK_SERVICE_AFP | ZELK_SERVICE_ZEROCONF, ZELK_SERVICE_START,
                             nullptr),
              static_cast<int>(ZELK_SERVICE_DONE_ZEROCONF));
    EXPECT_EQ(ylib_testing::rcRuns(), Strings{"S99avahi.sh start"});
}

// A Samba start also removes cached share checks from "/tmp/webfm". The test covers which names
// go, and that a symbolic link in place of the folder is not followed.
TEST_F(NetService, SambaStartLeavesWinbinddAndClearsTheShareCache)
{
    makeDir("/tmp/webfm", 01777);
    writeFile("/tmp/webfm/alice.webfm.domain.validshare.cache", "1");
    // Same folder and user but another kind of name, so a clean-up that emptied the whole folder
    // would be caught.
    writeFile("/tmp/webfm/alice.webfm.thumbs", "keep");
    makeDir("/tmp/elsewhere");
    // This name has the part that marks a file for removal. It can survive only because the folder
    // behind the link is never entered.
    writeFile("/tmp/elsewhere/x.webfm.domain.validshare", "keep");
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_SMB, ZELK_SERVICE_START, nullptr), static_cast<int>(ZELK_SERVICE_DONE_SMB));
    EXPECT_FALSE(exists("/tmp/webfm/alice.webfm.domain.validshare.cache"));
    EXPECT_TRUE(exists("/tmp/webfm/alice.webfm.thumbs"));
    EXPECT_EQ(YLIBCProcIsProcAlive("winbindd"), 1);

    // A link in place of the cache folder leads nowhere.
    ylib_testing::run({"/bin/rm", "-rf", "/tmp/webfm"});
    // The real folder had to go first, because symlink fails when its path already exists.
    ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/webfm"), 0);
    EXPECT_EQ(ZELKWinClearDomainShareCache(), -1);
    // The reload is a second way to reach the clean-up while the link is in place, so the file
    // behind it is checked after both calls.
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_SMB, ZELK_SERVICE_RELOAD, nullptr), 0) << "no Samba daemons run";
    EXPECT_TRUE(exists("/tmp/elsewhere/x.webfm.domain.validshare"));
}

// Two steps are told apart by their traces: the cancel program's calls and the rc scripts. The
// first depends on the action alone, the second also on the runnetbkp switch.
TEST_F(NetService, NetworkBackupCancelsTasksOnStopAndFollowsItsSwitch)
{
    writeFile("/etc.defaults/zelkinfo.conf", "supportssh=\"no\"\n");
    // The program answers 1, so it also stands for a cancel that fails.
    ylib_testing::StandinProgram cancel("/usr/zelk/bin/backup_taskcancel_all", "exit 1\n");
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_NETBKP, ZELK_SERVICE_STOP, nullptr), 0) << "switched off";
    // The tasks are cancelled although the service is switched off; the switch holds back the
    // scripts, not this step.
    EXPECT_EQ(cancel.calls().size(), 1u);
    EXPECT_TRUE(ylib_testing::rcRuns().empty());

    writeFile("/etc/zelkinfo.conf", "runnetbkp=\"yes\"\n");
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_NETBKP, ZELK_SERVICE_START, nullptr),
              static_cast<int>(ZELK_SERVICE_DONE_NETBKP));
    EXPECT_EQ(cancel.calls().size(), 1u) << "only a stop cancels the tasks";
    // A restart is not carried out for this service: it gives no done bit, and the list at the end
    // shows no script run for it.
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_NETBKP, ZELK_SERVICE_RESTART, nullptr), 0);
    // With the cancel program gone the stop must still run its scripts and report done, so the
    // program is optional.
    ASSERT_EQ(unlink(cancel.path().c_str()), 0);
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_NETBKP, ZELK_SERVICE_STOP, nullptr),
              static_cast<int>(ZELK_SERVICE_DONE_NETBKP));
    // The runs were never cleared, so this is the whole test: one start and one stop. S84rsyncd.sh
    // comes before S85zelknetbkpd.sh in both directions.
    EXPECT_EQ(ylib_testing::rcRuns(), (Strings{"S84rsyncd.sh start", "S85zelknetbkpd.sh start", "S84rsyncd.sh stop",
                                          "S85zelknetbkpd.sh stop"}));
}

// A web server reload sends a signal to the process named in a pid file and runs no rc script. The
// three web bits share one done bit, which needs at least one process that could be signalled.
TEST_F(NetService, WebServerReloadHangsUpThePidFileProcess)
{
    const uint32_t web = ZELK_SERVICE_WEB_SYS | ZELK_SERVICE_WEB_USER | ZELK_SERVICE_WEBDAV;
    EXPECT_EQ(YLIBNetService(web, ZELK_SERVICE_RELOAD, nullptr), 0) << "no pid files";
    // To kill(), pid 0 means the caller's whole process group, so a pid file holding 0 must count
    // as having no process.
    writeFile("/var/run/httpd-sys.pid", "0\n");
    EXPECT_EQ(YLIBNetService(web, ZELK_SERVICE_RELOAD, nullptr), 0) << "pid 0 is never signalled";
    ylib_testing::DaemonStandin user({"httpd", "", "/var/run/httpd-user.pid"});
    // The system server's pid file still holds 0 here. One server that can be reached is enough
    // for the done bit.
    EXPECT_EQ(YLIBNetService(web, ZELK_SERVICE_RELOAD, nullptr), static_cast<int>(ZELK_SERVICE_DONE_WEB));
    // The whole list is compared, so a second hang-up of the same process, asked for by another of
    // the three bits, would fail the test.
    EXPECT_EQ(user.settledSignals(), std::vector<int>{SIGHUP});
    EXPECT_TRUE(ylib_testing::rcRuns().empty());
}

// An NFS reload reports done with or without a server, so the done bit cannot tell the two cases
// apart; the recorded exportfs calls do.
TEST_F(NetService, NfsReloadReExportsOnlyWithAKernelServer)
{
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_NFS, ZELK_SERVICE_RELOAD, nullptr), static_cast<int>(ZELK_SERVICE_DONE_NFS));
    EXPECT_TRUE(ylib_testing::callArgLines("/usr/sbin/exportfs").empty());

    ylib_testing::DaemonStandin nfsd({"nfsd", "[nfsd]", ""});
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_NFS, ZELK_SERVICE_RELOAD, nullptr), static_cast<int>(ZELK_SERVICE_DONE_NFS));
    // With -ar, exportfs exports all directories again and brings its table in line with the
    // exports file.
    EXPECT_EQ(ylib_testing::callArgLines("/usr/sbin/exportfs"), Strings{"-ar"});
    EXPECT_TRUE(ylib_testing::rcRuns().empty());
}

// An FTP stop goes by process name instead of an rc script. The name must match whole: "sftpd"
// contains "ftpd" and must be left alone, while an ftpd started by its full path is found.
TEST_F(NetService, FtpStopKillsOnlyProcessesNamedFtpd)
{
    ylib_testing::DaemonStandin ftpd1({"ftpd", "", ""});
    ylib_testing::DaemonStandin ftpd2({"ftpd", "/usr/bin/ftpd", ""});
    ylib_testing::DaemonStandin sftpd({"sftpd", "", ""});
    // FTP is switched off in the fixture's configuration, yet the stop acts: the switch does not
    // hold for stopping.
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_FTP, ZELK_SERVICE_STOP, nullptr), static_cast<int>(ZELK_SERVICE_DONE_FTP));
    // Waits until both processes are gone, so that the second stop below truly finds none.
    EXPECT_TRUE(ftpd1.waitGone());
    EXPECT_TRUE(ftpd2.waitGone());
    EXPECT_TRUE(sftpd.alive());
    EXPECT_TRUE(sftpd.settledSignals().empty());
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_FTP, ZELK_SERVICE_STOP, nullptr), static_cast<int>(ZELK_SERVICE_DONE_FTP))
        << "nothing left to kill is done too";
}

// Takes one running ftpd through the switch: while it is off, start and reload do nothing and give
// no done bit; once it is on, a reload hangs the daemon up and a restart replaces it.
TEST_F(NetService, FtpFollowsItsSwitch)
{
    ylib_testing::DaemonStandin ftpd({"ftpd", "", ""});
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_FTP, ZELK_SERVICE_START, nullptr), 0);
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_FTP, ZELK_SERVICE_RELOAD, nullptr), 0);
    EXPECT_TRUE(ftpd.settledSignals().empty());

    // Written in capitals to show that the switch's value is compared without regard to case.
    writeFile("/etc/zelkinfo.conf", "runftpd=\"YES\"\n");
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_FTP, ZELK_SERVICE_RELOAD, nullptr), static_cast<int>(ZELK_SERVICE_DONE_FTP));
    EXPECT_EQ(ftpd.settledSignals(), std::vector<int>{SIGHUP});
    // The restart is no pair of script runs: the running daemon is ended by signal and the script
    // is used for the start alone, as the single recorded run below shows.
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_FTP, ZELK_SERVICE_RESTART, nullptr), static_cast<int>(ZELK_SERVICE_DONE_FTP));
    EXPECT_TRUE(ftpd.waitGone());
    // Must stop the test when the list is empty, because back() on an empty vector is undefined.
    ASSERT_FALSE(ftpd.signals().empty());
    EXPECT_EQ(ftpd.signals().back(), SIGTERM) << "terminated, not killed";
    EXPECT_EQ(ylib_testing::rcRuns(), Strings{"S99ftpd.sh start"});
}

// The file services' reload: each hangs up its daemons, FTP only while it
// is switched on.
TEST_F(NetService, FileServicesReloadHangsUpTheRunningDaemons)
{
    // AFP and Samba are switched on and FTP off, with a daemon running for each, so the switch
    // decides who is hung up and not whether a process exists.
    writeFile("/etc/zelkinfo.conf",
              "runftpd=\"no\"\nrunsamba=\"yes\"\nrunafp=\"yes\"\nsftpPort=\"2222\"\n");
    writeFile("/usr/zelk/etc/afpd.conf", "\"srv\" -tcp -noddp\n");
    ylib_testing::DaemonStandin afpd({"afpd", "", "/var/run/afpd.pid"});
    ylib_testing::DaemonStandin papd({"papd", "", ""});
    ylib_testing::DaemonStandin nmbd({"nmbd", "", "/var/run/nmbd.pid"});
    ylib_testing::DaemonStandin smbd({"smbd", "", "/var/run/smbd.pid"});
    ylib_testing::DaemonStandin ftpd({"ftpd", "", ""});
    ylib_testing::DaemonStandin nfsd({"nfsd", "[nfsd]", ""});
    // An SFTP session runs under the process name sshd; what marks it as SFTP is its command line.
    ylib_testing::DaemonStandin session({"sshd", "sftpd: alice@internal-sftp", ""});

    EXPECT_EQ(ZELKServiceFileServicesReload(),
              static_cast<int>(ZELK_SERVICE_DONE_AFP | ZELK_SERVICE_DONE_SMB | ZELK_SERVICE_DONE_NFS |
                               ZELK_SERVICE_DONE_SFTP));
    // Exactly one hang-up is expected for a daemon, whether or not it has a pid file: papd and the
    // SFTP session have none.
    for (ylib_testing::DaemonStandin *d : {&afpd, &papd, &nmbd, &smbd, &session})
        EXPECT_EQ(d->settledSignals(), std::vector<int>{SIGHUP}) << "pid " << d->pid();
    EXPECT_TRUE(ftpd.settledSignals().empty());
    EXPECT_EQ(ylib_testing::callArgLines("/usr/sbin/exportfs"), Strings{"-ar"});
    EXPECT_TRUE(ylib_testing::rcRuns().empty());

    // Without AFP's switch, and with Windows file service off, neither is
    // hung up.
    writeFile("/etc/zelkinfo.conf", "runftpd=\"no\"\nrunsamba=\"no\"\nsftpPort=\"2222\"\n");
    EXPECT_EQ(ZELKServiceFileServicesReload(), static_cast<int>(ZELK_SERVICE_DONE_NFS | ZELK_SERVICE_DONE_SFTP));
    for (ylib_testing::DaemonStandin *d : {&afpd, &nmbd, &smbd})
        EXPECT_EQ(d->settledSignals(), std::vector<int>{SIGHUP}) << "pid " << d->pid();
}

// Follows a call that cannot get the lock: it waits, gives up with -1, logs the failure and runs
// no script.
TEST_F(NetService, BusyLockFailsWithoutRunningAnything)
{
    ylib_testing::Holder holder([] { return YLIBCFileLock(YLIB_LOCK_SRVMGR | YLIB_LOCK_EX, 5) == 0; });
    // Without a lock that is truly held the call would succeed, and the checks below would say
    // nothing.
    ASSERT_TRUE(holder.held());
    ylib_testing::SyslogCapture log;
    // Earlier waits must not count towards the total that is compared with five seconds, which is
    // 5,000,000 microseconds.
    ylib_testing::clearTrace();
    {
        // The lock's pauses return at once; the trace keeps the time they
        // were given.
        ylib_testing::TimedWaitsSkipped noWait;
        EXPECT_EQ(YLIBNetService(ZELK_SERVICE_AFP, ZELK_SERVICE_START, nullptr), -1);
    }
    // The whole five seconds were given to the holder.
    EXPECT_GE(ylib_testing::tracedTimedWaits().totalUs, 5'000'000u);
    EXPECT_TRUE(log.waitFor("YLIBNetService(133): lock failed"));
    EXPECT_TRUE(ylib_testing::rcRuns().empty());
    // The same request now succeeds, which shows that the lock alone had stopped it.
    holder.release();
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_AFP, ZELK_SERVICE_START, nullptr), static_cast<int>(ZELK_SERVICE_DONE_AFP));
}

// A "service" plug-in that records its action and environment.
void recordingServicePlugin(const std::string &path)
{
    // Asked for its version, the plug-in answers 1.0 with success and logs nothing. Any other call
    // appends one line, its action first and then the environment values, so the calls stay in
    // order, and exits with 1 to play a plug-in that fails.
    writeFile(path,
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n"
              "echo \"$1 $SERVICE_IP_CHANGE $SERVICE_HOSTNAME_CHANGE $SERVICE_MTU_CHANGE "
              "$SERVICE_DAEMON_ACTION $RESULT\" >> /tmp/plugin.log\n"
              "exit 1\n",
              0755);
}

// Plug-ins run once before and once after the services, and neither their failure nor the service
// work may disturb the caller's error code.
TEST_F(NetService, PluginsSeeTheEventAndTheResultAndKeepTheErrorCode)
{
    recordingServicePlugin("/usr/libexec/service/record");
    SERVICE_PLUGIN_DATA event{};
    // The added bit 0x100 leaves no trace in what follows: neither the logged values nor the done
    // bits change for it.
    event.event = ZELK_SERVICE_EVENT_HOSTNAME | 0x100;
    // A code set beforehand by the caller; finding it again afterwards proves that the call left
    // it alone.
    YLIBCErrorSet(0x4321, "caller.cpp", 7);
    // Cron comes from the mask and the other three from the host name event, so the two sources
    // are joined.
    const int done = static_cast<int>(ZELK_SERVICE_DONE_AFP | ZELK_SERVICE_DONE_SMB |
                                      ZELK_SERVICE_DONE_ZEROCONF | ZELK_SERVICE_DONE_CRON);
    EXPECT_EQ(YLIBNetService(ZELK_SERVICE_CRON, ZELK_SERVICE_RESTART, &event), done);
    // The fields after the action are IP, host name and MTU change, the daemon action and the
    // result. Only the host name field is 1, 3 is the restart asked for, and the result is 0
    // before the services run and the done bits after.
    EXPECT_EQ(readFile("/tmp/plugin.log"), "--pre 0 1 0 3 0\n--post 0 1 0 3 " + std::to_string(done) + "\n");
    EXPECT_EQ(YLIBCErrorGetCode(), 0x4321) << "failing plug-ins change nothing the caller sees";

    EXPECT_TRUE(srvmgrFree());
}

} // namespace
