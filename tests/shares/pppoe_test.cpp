// The PPPoE connection and its settings, the dynamic-DNS daemon and the FTP
// switch, against recording stand-ins of their commands and daemons.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/preload/control.h"
#include "testing/support/compare/file_state.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "zelk_service.h"

namespace {

using namespace ylib_testing;

const std::string kPppoeConf = ZELK_PPPOE_CONF;
const std::string kSecrets = ZELK_PPPOE_SECRETS;

// Starts from zeros. A text longer than its field is cut and still ends in a null byte.
ZELKPPPOECONF conf(const char *eth, const char *user, const char *pass)
{
    ZELKPPPOECONF c{};
    std::snprintf(c.szEth, sizeof c.szEth, "%s", eth);
    std::snprintf(c.szUser, sizeof c.szUser, "%s", user);
    std::snprintf(c.szPass, sizeof c.szPass, "%s", pass);
    return c;
}


// A key that cannot be read gives <absent>, which no test expects, so a missing switch cannot pass
// for yes or no.
std::string infoValue(const char *key)
{
    char value[64] = "";
    if (YLIBCFileGetKeyValue("/etc/zelkinfo.conf", key, value, sizeof value, 0) <= 0)
        return "<absent>";
    return value;
}

// The comparison adds 1 for each recorded run of the program, whatever its arguments were.
int callsOf(const char *program)
{
    int n = 0;
    for (const auto &c : ylib_testing::recordedCalls())
        n += c.program == program;
    return n;
}

TEST(PppoeSettings, RoundTripsAndTheFormsTheFilesHold)
{
    writeFile(kPppoeConf, "ETH=eth1\nUSER=old\nDEFAULTROUTE=yes\n");
    writeFile(kSecrets, "old\t*\t\"oldpass\"\n", 0644);
    struct Row {
        const char *user, *pass, *secretsLine;
    };
    // A # in the user is written as \#, and a quote or backslash in the password gets a backslash
    // in front, while % : / + stay as they are. The file must hold the new line alone, so the
    // previous user's line has to go.
    const Row rows[] = {
        {"user#1@isp", "with blank", "user\\#1@isp\t*\t\"with blank\"\n"},
        {"a%b:c/d+e", "qu\"ote", "a%b:c/d+e\t*\t\"qu\\\"ote\"\n"},
        {"me@isp.net", "back\\slash", "me@isp.net\t*\t\"back\\\\slash\"\n"},
        {"x", "", "x\t*\t\"\"\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.user);
        const ZELKPPPOECONF in = conf("eth0", r.user, r.pass);
        ASSERT_EQ(ZELKServicePPPoEConfSet(&in), 0);
        EXPECT_EQ(readFile(kSecrets), r.secretsLine);
        // The file began with mode 0644, so the call has to tighten it.
        EXPECT_EQ(modeOf(kSecrets), 0600u);
        EXPECT_NE(access(ZELK_PPPOE_SECRETS_TMP, F_OK), 0);
        ZELKPPPOECONF out;
        // Filled with x, no field holds a null byte, so the reader must end each string itself,
        // the empty password included.
        std::memset(&out, 'x', sizeof out);
        ASSERT_EQ(ZELKServicePPPoEConfGet(&out), 0);
        EXPECT_STREQ(out.szEth, "eth0");
        EXPECT_STREQ(out.szUser, r.user);
        EXPECT_STREQ(out.szPass, r.pass);
    }
    const ZELKPPPOECONF hash = conf("eth0", "user#1@isp", "pw");
    ASSERT_EQ(ZELKServicePPPoEConfSet(&hash), 0);
    // ETH and USER are replaced where they stand, and DEFAULTROUTE, which the record does not set,
    // is kept.
    EXPECT_EQ(readFile(kPppoeConf), "ETH=eth0\nUSER=user\\#1@isp\nDEFAULTROUTE=yes\n");
}

TEST(PppoeSettings, UnsafeFieldsAreRefusedAndNothingChanges)
{
    const std::string oldConf = "ETH=eth1\nUSER=old\n";
    const std::string oldSecrets = "old\t*\t\"oldpass\"\n";
    writeFile(kPppoeConf, oldConf);
    writeFile(kSecrets, oldSecrets, 0600);
    // Each row has one bad field. In pppd's secrets format a password starting with @ names a file
    // to read the secret from, and a line break would begin a new entry.
    const ZELKPPPOECONF rows[] = {
        conf("eth0", "$(id)", "pw"),         conf("eth0", "a b", "pw"),
        conf("eth0", "x*y", "pw"),           conf("eth0", "u`id`", "pw"),
        conf("eth0", "u", "@/etc/shadow"),   conf("eth0", "u", "two\nlines"),
        conf("eth0", "u", "cr\rpw"),         conf("../x", "u", "pw"),
        conf("", "u", "pw"),                 conf("eth0;id", "u", "pw"),
    };
    for (const ZELKPPPOECONF &c : rows) {
        SCOPED_TRACE(std::string(c.szEth) + " " + c.szUser + " " + c.szPass);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(ZELKServicePPPoEConfSet(&c), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    }
    // User and password have no null byte within their fields. The interface is valid, so the
    // refusal is for the unterminated text.
    ZELKPPPOECONF unterminated;
    std::memset(&unterminated, 'a', sizeof unterminated);
    std::strcpy(unterminated.szEth, "eth0");
    EXPECT_EQ(ZELKServicePPPoEConfSet(&unterminated), -1);
    EXPECT_EQ(ZELKServicePPPoEConfSet(nullptr), -1);
    EXPECT_EQ(readFile(kPppoeConf), oldConf);
    EXPECT_EQ(readFile(kSecrets), oldSecrets);
}

TEST(PppoeSettings, ReaderTakesOlderLinesCommentsAndAnEmptyUser)
{
    writeFile(kPppoeConf, "ETH=eth0\nUSER=user\\#1\n");
    // The comment, the other user and the line without a star are passed over. The fourth line
    // matches although it has blanks instead of tabs, and the blanks around plainpw are not part
    // of the password.
    writeFile(kSecrets, "# user\\#1 * commented\nother\t*\t\"zzz\"\nno star here\n"
                        "  user\\#1  *  plainpw  \nuser\\#1\t*\t\"second\"\n",
              0600);
    ZELKPPPOECONF out{};
    ASSERT_EQ(ZELKServicePPPoEConfGet(&out), 0);
    EXPECT_STREQ(out.szUser, "user#1");
    EXPECT_STREQ(out.szPass, "plainpw") << "the first matching line, unquoted as it stands";

    writeFile(kPppoeConf, "ETH=eth0\nUSER=\n");
    std::memset(&out, 'x', sizeof out);
    // An empty user is no error: both strings come back empty over the x filling.
    EXPECT_EQ(ZELKServicePPPoEConfGet(&out), 0);
    EXPECT_STREQ(out.szUser, "");
    EXPECT_STREQ(out.szPass, "");

    writeFile(kPppoeConf, "USER=u\n");
    EXPECT_EQ(ZELKServicePPPoEConfGet(&out), -1) << "no interface";
    EXPECT_EQ(ZELKServicePPPoEConfGet(nullptr), -1);
}

TEST(PppoeSettings, TheSecretsStayPrivateEvenMidWrite)
{
    writeFile(kPppoeConf, "ETH=eth1\nUSER=old\n");
    const std::string oldSecrets = "old\t*\t\"oldpass\"\n";
    writeFile(kSecrets, oldSecrets, 0600);
    // The writer dies just before its rename: the temporary file is whole.
    ylib_testing::addFault({.call = "rename", .device = ZELK_PPPOE_SECRETS_TMP, .error = -SIGKILL});
    // Runs in a child because the fault kills the process that renames. A death by signal comes
    // back as 128 plus the signal's number, here 137.
    const int end = inChild([] {
        // With umask 0 nothing is masked off, so 0600 can only come from the writer itself.
        umask(0);
        const ZELKPPPOECONF c = conf("eth0", "new", "secret");
        ZELKServicePPPoEConfSet(&c);
        return 0;
    });
    ASSERT_EQ(end, 128 + SIGKILL) << "the fault did not stop the writer";
    EXPECT_EQ(readFile(ZELK_PPPOE_SECRETS_TMP), "new\t*\t\"secret\"\n");
    EXPECT_EQ(modeOf(ZELK_PPPOE_SECRETS_TMP), 0600u) << "even with an open umask";
    EXPECT_EQ(readFile(kSecrets), oldSecrets);

    // Without this the next rename would kill the test. The dead writer's temporary file is still
    // there and must not stop the new write.
    ylib_testing::clearFaults();
    const ZELKPPPOECONF c = conf("eth0", "new", "secret");
    ASSERT_EQ(ZELKServicePPPoEConfSet(&c), 0);
    EXPECT_EQ(readFile(kSecrets), "new\t*\t\"secret\"\n");
    EXPECT_EQ(modeOf(kSecrets), 0600u);
}

TEST(PppoeSwitch, StartStatusesAndTheSwitchGoingBack)
{
    struct Row {
        int op, startStatus, result;
        const char *switchAfter;
        int starts, stops;
    };
    // Start status 19 is handed back as it is, while 3 becomes -1; in both cases the switch ends
    // as no.
    const Row rows[] = {
        {1, 0, 0, "yes", 1, 0},
        {1, 19, 19, "no", 1, 0},
        {1, 3, -1, "no", 1, 0},
        {0, 0, 0, "no", 0, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.op) + " status " + std::to_string(r.startStatus));
        // The value maybe is neither outcome, so the yes or no read afterwards was written by the
        // call.
        writeFile("/etc/zelkinfo.conf", "pppoe_enable=\"maybe\"\n");
        // Forgets the previous row's runs, so the counts below belong to this row.
        ylib_testing::emptyFolder(ZELK_STANDIN_CALLS);
        ylib_testing::installPppoeCommands(r.startStatus);
        EXPECT_EQ(ZELKServicePPPoEEnable(r.op), r.result);
        EXPECT_EQ(infoValue("pppoe_enable"), r.switchAfter);
        EXPECT_EQ(callsOf(ZELK_PPPOE_START), r.starts);
        EXPECT_EQ(callsOf(ZELK_PPPOE_STOP), r.stops);
    }
    EXPECT_EQ(ZELKServicePPPoEEnable(2), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    ylib_testing::removeTree(ZELK_PPPOE_START);
    EXPECT_EQ(ZELKServicePPPoEEnable(1), -1) << "a start command that cannot be run";
    // The last row left the switch at no, so this shows that the failed start did not leave yes
    // behind.
    EXPECT_EQ(infoValue("pppoe_enable"), "no");
}

// The argument tells whether a wrong switch is corrected. With yes but no connection, 0 leaves the
// switch and 1 turns it to no. With no but a live connection, the connection is stopped even for
// 0.
TEST(PppoeSwitch, RunStateStopsStraysAndFixesTheSwitch)
{
    ylib_testing::installPppoeCommands();
    writeFile("/etc/zelkinfo.conf", "other=\"1\"\n");
    EXPECT_EQ(ZELKServicePPPoEIsRunning(1), 0) << "no switch";
    writeFile("/etc/zelkinfo.conf", "pppoe_enable=\"yes\"\n");
    EXPECT_EQ(ZELKServicePPPoEIsRunning(0), 0);
    EXPECT_EQ(infoValue("pppoe_enable"), "yes") << "only the fix writes";
    EXPECT_EQ(ZELKServicePPPoEIsRunning(1), 0);
    EXPECT_EQ(infoValue("pppoe_enable"), "no");
    EXPECT_EQ(callsOf(ZELK_PPPOE_STOP), 0);
    {
        ylib_testing::DaemonStandin connection({"adsl-connect"});
        // Upper case counts as on too.
        writeFile("/etc/zelkinfo.conf", "pppoe_enable=\"YES\"\n");
        EXPECT_EQ(ZELKServicePPPoEIsRunning(1), 1);
        writeFile("/etc/zelkinfo.conf", "pppoe_enable=\"no\"\n");
        EXPECT_EQ(ZELKServicePPPoEIsRunning(0), 0);
        EXPECT_EQ(callsOf(ZELK_PPPOE_STOP), 1) << "a stray connection is stopped";
    }
}

class Ddns : public testing::Test {
protected:
    // Covers both services, since the FTP test shares this fixture.
    void SetUp() override { ylib_testing::installRcScripts({"S09DDNS.sh", "S99ftpd.sh"}); }
};

// Action 4 reloads by signal, 1 runs the stop script, 2 and 3 run restart, and 0 and 5 return 1
// without running a script.
TEST_F(Ddns, ReloadSignalsTheDaemonsOfThePidFiles)
{
    EXPECT_EQ(ZELKServiceDDNSDaemonAction(0), 1);
    EXPECT_EQ(ZELKServiceDDNSDaemonAction(5), 1);
    EXPECT_EQ(ZELKServiceDDNSDaemonAction(4), 0) << "no daemon";
    EXPECT_EQ(ZELKServiceDDNSDaemonAction(1), 0);
    EXPECT_TRUE(ylib_testing::rcRuns().empty());

    ylib_testing::DaemonStandin ddnsd({"ddnsd", "/usr/zelk/sbin/ddnsd", "/var/run/ddnsd.pid"});
    ylib_testing::DaemonStandin heartbeatd({"heartbeatd", "", "/var/run/heartbeatd.pid"});
    EXPECT_EQ(ZELKServiceDDNSDaemonAction(4), 1);
    EXPECT_TRUE(ddnsd.waitFor(SIGHUP));
    EXPECT_TRUE(heartbeatd.waitFor(SIGHUP));

    // A pid file without a live pid signals nobody (kill(-1) would reach
    // every process) and counts as a failed reload.
    for (const char *text : {"-1\n", "x\n", "0\n"}) {
        // 0 matters as much as -1: kill with pid 0 signals the caller's whole process group.
        SCOPED_TRACE(text);
        writeFile("/var/run/ddnsd.pid", text);
        writeFile("/var/run/heartbeatd.pid", text);
        EXPECT_EQ(ZELKServiceDDNSDaemonAction(4), -1);
    }
    // Still the single SIGHUP of the good reload, so none of the three texts led to a signal.
    EXPECT_EQ(ddnsd.settledSignals(), std::vector<int>{SIGHUP});
    EXPECT_EQ(heartbeatd.settledSignals(), std::vector<int>{SIGHUP});
    EXPECT_TRUE(ddnsd.alive());

    // The pid files still hold 0, yet this action, which gave 0 without a daemon, now runs the
    // script.
    EXPECT_EQ(ZELKServiceDDNSDaemonAction(1), 1);
    EXPECT_EQ(ZELKServiceDDNSDaemonAction(3), 1);
    // Makes the next restart fail: it is still recorded as run, but the action gives -1.
    ylib_testing::setRcStatus("S09DDNS.sh", "restart", 1);
    EXPECT_EQ(ZELKServiceDDNSDaemonAction(2), -1);
    EXPECT_EQ(ylib_testing::rcRuns(), (std::vector<std::string>{"S09DDNS.sh stop", "S09DDNS.sh restart",
                                                           "S09DDNS.sh restart"}));
}

// Running needs both the switch and a live ftpd; the steps take away one at a time.
TEST_F(Ddns, FtpSwitchAndRunState)
{
    writeFile("/etc/zelkinfo.conf", "runftpd=\"no\"\n");
    EXPECT_EQ(ZELKServiceFTPEnable(1), 0);
    EXPECT_EQ(infoValue("runftpd"), "yes");
    EXPECT_EQ(ZELKServiceFTPIsRunning(), 0) << "on, but no ftpd";
    {
        ylib_testing::DaemonStandin ftpd({"ftpd"});
        EXPECT_EQ(ZELKServiceFTPIsRunning(), 1);
        EXPECT_EQ(ZELKServiceFTPEnable(0), 0);
        EXPECT_EQ(ZELKServiceFTPIsRunning(), 0) << "off";
    }
    // A value other than 0 or 1 is refused without running a script: the list below holds only the
    // start and the stop.
    EXPECT_EQ(ZELKServiceFTPEnable(2), -1);
    EXPECT_EQ(ylib_testing::rcRuns(), (std::vector<std::string>{"S99ftpd.sh start", "S99ftpd.sh stop"}));
}

} // namespace
