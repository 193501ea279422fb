// The SFTP service: its settings, its actions and whether it runs.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/list_items.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "zelk_ftputil.h"

namespace {

using namespace ylib_testing;
using Strings = std::vector<std::string>;



// Each row writes the whole settings file afresh, so no port is carried over from the row before.
// An absent, empty, zero or non-numeric port ends up as 22, while "2222" is taken as given.
TEST(SftpConfig, PortAndSwitchesComeFromTheFtpSettings)
{
    struct Row {
        const char *port; // nullptr: no key
        int expected;
    };
    for (const Row &row : {Row{nullptr, 22}, Row{"0", 22}, Row{"", 22}, Row{"2222", 2222}, Row{"x", 22}}) {
        SCOPED_TRACE(row.port ? row.port : "(absent)");
        // The mixed case is deliberate input: "YES" must switch the service on just as "yes" does
        // for the chroot.
        std::string conf = "runsftp=\"YES\"\nftpUserChroot=\"yes\"\nftpxferlog=\"no\"\n"
                           "ftpanonymouslogin=\"yes\"\nftpanonymousroot=\"pub\"\n";
        // A null port leaves the key out altogether, which is a different input from the empty
        // value in the third row.
        if (row.port)
            conf += std::string("sftpPort=\"") + row.port + "\"\n";
        writeFile("/etc/zelkinfo.conf", conf);
        ZELKSFTPCONFIG config{};
        ASSERT_EQ(ZELKSFTPConfigGet(ZELK_SFTP_CONFIG_SETTINGS, &config), 0);
        EXPECT_EQ(config.port, row.expected);
        EXPECT_EQ(config.enabled, 1);
        EXPECT_EQ(config.userChroot, 1);
        EXPECT_EQ(config.xferLog, 0);
        EXPECT_EQ(config.anonymousLogin, 1);
        ASSERT_NE(config.pszAnonymousRoot, nullptr);
        EXPECT_STREQ(config.pszAnonymousRoot, "pub");
        EXPECT_EQ(config.pslChrootUser, nullptr) << "only when asked for";
        // The struct itself is on the stack, so reading its pointer after the free is valid. The
        // null shows that no stale address is left behind.
        ZELKSFTPConfigFree(&config);
        EXPECT_EQ(config.pszAnonymousRoot, nullptr);
    }
}

// The flag chooses which part of the struct is filled. The file says port 2222 and "yes", so port
// 0 and enabled 0 show that the settings were not read, nor the default of 22 applied.
TEST(SftpConfig, ChrootListAloneLeavesTheSettingsZero)
{
    writeFile("/etc/zelkinfo.conf", "runsftp=\"yes\"\nsftpPort=\"2222\"\n");
    writeFile(ZELK_FTP_CHROOT_FILE, "alice\nbob\n", 0600);
    ZELKSFTPCONFIG config{};
    ASSERT_EQ(ZELKSFTPConfigGet(ZELK_SFTP_CONFIG_CHROOT_LIST, &config), 0);
    EXPECT_EQ(config.port, 0);
    EXPECT_EQ(config.enabled, 0);
    ASSERT_NE(config.pslChrootUser, nullptr);
    EXPECT_EQ(ylib_testing::listItems(config.pslChrootUser), (Strings{"alice", "bob"}));
    ZELKSFTPConfigFree(&config);
    EXPECT_EQ(config.pslChrootUser, nullptr);

    // Clearing the error first means the code read below must come from the call with the null
    // config.
    YLIBCErrorSet(0, "", 0);
    EXPECT_EQ(ZELKSFTPConfigGet(ZELK_SFTP_CONFIG_SETTINGS, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

TEST(SftpConfig, UnreadableSettingsFail)
{
    unlink("/etc/zelkinfo.conf");
    ZELKSFTPCONFIG config{};
    EXPECT_EQ(ZELKSFTPConfigGet(ZELK_SFTP_CONFIG_SETTINGS, &config), -1);
    EXPECT_EQ(config.pszAnonymousRoot, nullptr);
    // Without settings the running check answers 0, not the -1 that the config call gives.
    EXPECT_EQ(ZELKSFTPIsRunning(), 0);
}

TEST(SftpService, ActionsRunTheScriptAndOnlyAMissingOneFails)
{
    ylib_testing::installRcScripts({"S99sftpd.sh"});
    // The script now exits with 3, yet the three actions below still return 0, because only
    // failing to run it counts as an error.
    ylib_testing::setRcStatus("S99sftpd.sh", "*", 3);
    EXPECT_EQ(ZELKSFTPServiceAction(ZELK_SFTP_START), 0) << "the exit status is the script's own";
    EXPECT_EQ(ZELKSFTPServiceAction(ZELK_SFTP_STOP), 0);
    EXPECT_EQ(ZELKSFTPServiceAction(ZELK_SFTP_RESTART), 0);
    EXPECT_EQ(ylib_testing::rcRuns(), (Strings{"S99sftpd.sh start", "S99sftpd.sh stop", "S99sftpd.sh restart"}));
    EXPECT_EQ(ZELKSFTPServiceAction(4), -1);
    EXPECT_EQ(ZELKSFTPServiceAction(-1), -1);
    // This has to come last, since the actions above need the script in place.
    ASSERT_EQ(unlink("/usr/zelk/etc/rc.d/S99sftpd.sh"), 0);
    EXPECT_EQ(ZELKSFTPServiceAction(ZELK_SFTP_START), -1);
}

TEST(SftpService, ReloadOnPort22AsksTheSecureShellTool)
{
    ylib_testing::installSshdUtils();
    // This session has the same title as the one that is hung up in the test for another port, so
    // its lack of signals shows that the port decides the route.
    ylib_testing::DaemonStandin session({"sshd", "sftpd: alice@internal-sftp", ""});
    for (const char *conf : {"", "sftpPort=\"0\"\n", "sftpPort=\"22\"\n"}) {
        writeFile("/etc/zelkinfo.conf", conf);
        EXPECT_EQ(ZELKSFTPServiceAction(ZELK_SFTP_RELOAD), 0) << conf;
    }
    // One call is expected for each of the three configurations, as no port, "0" and "22" all mean
    // port 22.
    EXPECT_EQ(ylib_testing::callArgLines("/usr/zelk/bin/zelksshdutils"), (Strings(3, "--hup sftpd")));
    EXPECT_TRUE(session.settledSignals().empty());

    ASSERT_EQ(unlink("/usr/zelk/bin/zelksshdutils"), 0);
    EXPECT_EQ(ZELKSFTPServiceAction(ZELK_SFTP_RELOAD), -1);
}

TEST(SftpService, ReloadOnAnotherPortHangsUpOnlyInternalSftpSessions)
{
    ylib_testing::installSshdUtils();
    writeFile("/etc/zelkinfo.conf", "sftpPort=\"2222\"\n");
    ylib_testing::DaemonStandin internal({"sshd", "sftpd: alice@internal-sftp", ""});
    ylib_testing::DaemonStandin external({"sshd", "sftpd: bob@notty", ""});
    ylib_testing::DaemonStandin daemon({"sftpd", "", ""});
    ylib_testing::DaemonStandin elsewhere({"sshd", "sshd: internal-sftp", ""});
    EXPECT_EQ(ZELKSFTPServiceAction(ZELK_SFTP_RELOAD), 0);
    EXPECT_EQ(internal.settledSignals(), std::vector<int>{SIGHUP});
    for (ylib_testing::DaemonStandin *d : {&external, &daemon, &elsewhere})
        EXPECT_TRUE(d->settledSignals().empty()) << "pid " << d->pid();
    // The tool is installed here, so an empty call list means it was passed over and not merely
    // absent.
    EXPECT_TRUE(ylib_testing::callArgLines("/usr/zelk/bin/zelksshdutils").empty());
}

// Both conditions must hold: the switch is on and the daemon that belongs to the port is up, sshd
// for 22 and sftpd for 2222. The rows break one condition at a time, and a missing switch counts
// as off.
TEST(SftpService, RunningMeansSwitchedOnWithTheDaemonOfThePort)
{
    struct Row {
        const char *conf;
        const char *daemon; // nullptr: none
        int expected;
    };
    const Row rows[] = {
        {"runsftp=\"yes\"\n", "sshd", 1},
        {"runsftp=\"yes\"\n", "sftpd", 0},
        {"runsftp=\"yes\"\nsftpPort=\"2222\"\n", "sftpd", 1},
        {"runsftp=\"yes\"\nsftpPort=\"2222\"\n", "sshd", 0},
        {"runsftp=\"no\"\nsftpPort=\"2222\"\n", "sftpd", 0},
        {"sftpPort=\"2222\"\n", "sftpd", 0},
        {"runsftp=\"yes\"\n", nullptr, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.conf) + (row.daemon ? row.daemon : "(none)"));
        writeFile("/etc/zelkinfo.conf", row.conf);
        if (row.daemon) {
            ylib_testing::DaemonStandin daemon({row.daemon, "", ""});
            EXPECT_EQ(ZELKSFTPIsRunning(), row.expected);
        } else {
            EXPECT_EQ(ZELKSFTPIsRunning(), row.expected);
        }
    }
}

} // namespace
