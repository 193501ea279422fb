// The network-backup server's secrets and allowed users, and its services.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin_devices.h"
#include "testing/support/standins/standin_services.h"
#include "ylib_error.h"
#include "ylib_info.h"
#include "zelk_netbkp.h"

namespace {

using namespace ylib_testing;

// Runs the network-backup calls against real files and checks what they leave behind: the secrets
// file, the allowed-users line of the rsync configuration, the start scripts run and the messages
// logged. A test writes the starting files, makes the call, then compares the return value and the
// file text, and in places inode, mode and owner. Scripts from installBackupRcScripts record their
// calls, so rcCalls tells which ran and in what order. Some tests mount over files in /etc, which
// needs root.
const std::string kSecretsLine = "secrets file = /etc/rsyncd.secrets\n";

// A missing file gives nullopt and an empty one an empty string. The row that deletes the last
// secret depends on this: it expects an empty file, not a removed one.
std::optional<std::string> contentOf(const char *path)
{
    if (access(path, F_OK) != 0)
        return std::nullopt;
    return readFile(path);
}

// Unlinking first makes a table row independent of the one before: without content the path stays
// absent, and with content a new file is made.
void setFile(const char *path, const std::optional<std::string> &content, mode_t mode = 0644)
{
    unlink(path);
    if (content)
        writeFile(path, *content, mode);
}

// Log messages may arrive late, so a marker is sent after the ones under test and waited for. With
// it there, false means the text was not logged, not that it is still on its way. The capture must
// be created before the call being tested.
bool logged(const ylib_testing::SyslogCapture &log, const std::string &text)
{
    syslog(LOG_ERR, "netbkp-test-sync");
    log.waitFor("netbkp-test-sync");
    for (const std::string &line : log.lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(NetBackupSecrets, CryptFormUsesTheSaltSetting)
{
    char out[32];
    EXPECT_EQ(ZELKNetBkpCryptPass("secret", out, sizeof out), 13);
    EXPECT_STREQ(out, "qavkLnvD41pUU");
    // A short buffer cuts the text instead of failing: size 5 leaves room for four characters and
    // the terminating zero, and the return value is the 4 stored, not 13.
    EXPECT_EQ(ZELKNetBkpCryptPass("secret", out, 5), 4);
    EXPECT_STREQ(out, "qavk");
    EXPECT_EQ(ZELKNetBkpCryptPass(nullptr, out, sizeof out), -1);
    EXPECT_EQ(ZELKNetBkpCryptPass("secret", out, -1), -1);

    writeFile(YLIB_INFO_DEFAULTS_CONF, "netbkp_crypt_salt=\"ab\"\n");
    EXPECT_EQ(ZELKNetBkpCryptPass("secret", out, sizeof out), 13);
    EXPECT_STREQ(out, "abNANd1rDfiNc") << "crypt(\"secret\", \"ab\")";
}

// Case is ignored but the whole name has to match, so ADMIN is reserved while xrsync and rsync2
// are not. Null counts as not reserved, with no error value.
TEST(NetBackupSecrets, ReservedUsers)
{
    for (const char *name : {"root", "ADMIN", "Rsync"})
        EXPECT_EQ(BlZELKNetBkpIsReservedUser(name), 1) << name;
    for (const char *name : {"xrsync", "rsync2", "", "guest"})
        EXPECT_EQ(BlZELKNetBkpIsReservedUser(name), 0) << name;
    EXPECT_EQ(BlZELKNetBkpIsReservedUser(nullptr), 0);
}

TEST(NetBackupSecrets, ChangesKeepBothFilesInStep)
{
    ylib_testing::skipPauses();
    ylib_testing::installBackupRcScripts();
    struct Row {
        const char *what;
        std::optional<std::string> secrets, conf;
        const char *oldUser, *newUser, *secret;
        int kind;
        std::optional<std::string> secretsAfter, confAfter;
        bool confRewritten;
    };
    // In the rename row root takes rsync's position, so rsync,admin becomes root,admin: an admin
    // passed as an argument is turned into root, but one already in the list stays. Removing the
    // only user keeps the key with an empty value. The indented lines keep their leading blanks,
    // and the commented-out line is not touched.
    const Row rows[] = {
        {"admin stands for root", std::nullopt, "", nullptr, "admin", "H|E", ZELK_NETBKP_ADD,
         "root:H|E\n", "auth users = root\n" + kSecretsLine, false},
        {"a rename takes the old name's place", "rsync:old\n",
         "auth users = rsync,admin\n" + kSecretsLine, "rsync", "root", "new", ZELK_NETBKP_MODIFY,
         "root:new\n", "auth users = root,admin\n" + kSecretsLine, true},
        {"the only user removed", "root:a\nrsync:b\n", "auth users = rsync\n" + kSecretsLine,
         "rsync", nullptr, nullptr, ZELK_NETBKP_DELETE, "root:a\n", "auth users =\n" + kSecretsLine,
         true},
        {"an allowed user is not added twice", "rsync:b\n", "auth users = ROOT\n" + kSecretsLine,
         nullptr, "root", "c", ZELK_NETBKP_ADD, "rsync:b\nroot:c\n",
         "auth users = ROOT\n" + kSecretsLine, false},
        {"a delete without an allowed-users line", "root:a\n", kSecretsLine, "admin", nullptr,
         nullptr, ZELK_NETBKP_DELETE, "", kSecretsLine, false},
        {"xrsync is not rsync", "xrsync:x\n", "auth users = rsync\n", "rsync", "rsync", "n",
         ZELK_NETBKP_MODIFY, "xrsync:x\nrsync:n\n", "auth users = rsync\n" + kSecretsLine, true},
        {"the line indented in its module is the one replaced", "rsync:old\n",
         "# auth users = nobody\n[backup]\n\t auth users=rsync,admin\n" + kSecretsLine, "rsync",
         "root", "new", ZELK_NETBKP_MODIFY, "root:new\n",
         "# auth users = nobody\n[backup]\n\t auth users = root,admin\n" + kSecretsLine, true},
        {"an indented line is found for an add", "root:a\n",
         "[backup]\n  auth users = root\n" + kSecretsLine, nullptr, "rsync", "b", ZELK_NETBKP_ADD,
         "root:a\nrsync:b\n", "[backup]\n  auth users = root,rsync\n" + kSecretsLine, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        setFile(ZELK_RSYNCD_SECRETS, r.secrets, 0640);
        setFile(ZELK_RSYNCD_CONF, r.conf);
        struct stat before {};
        stat(ZELK_RSYNCD_CONF, &before);
        EXPECT_EQ(ZELKNetBackupSetServerPasswd(r.oldUser, r.newUser, r.secret, r.kind), 0);
        EXPECT_EQ(contentOf(ZELK_RSYNCD_SECRETS), r.secretsAfter);
        EXPECT_EQ(contentOf(ZELK_RSYNCD_CONF), r.confAfter);
        struct stat after {};
        stat(ZELK_RSYNCD_CONF, &after);
        // A file renamed over the old one has another inode, since both exist until the rename,
        // while writing into the existing file keeps it. So the first row gains two lines under
        // the same inode, and changing rsync to rsync gives a new inode although the users line
        // reads the same.
        EXPECT_EQ(before.st_ino != after.st_ino, r.confRewritten);
        struct stat secrets {};
        ASSERT_EQ(stat(ZELK_RSYNCD_SECRETS, &secrets), 0);
        EXPECT_EQ(secrets.st_mode & 07777, 0640u);
        EXPECT_EQ(secrets.st_uid, 0u);
        EXPECT_EQ(secrets.st_gid, 25u);
    }
    EXPECT_TRUE(ylib_testing::rcCalls().empty()) << "the daemon is left alone without use_rsyncd_conf";
    EXPECT_EQ(ZELKNetBackupSetServerPasswd(nullptr, "root", nullptr, ZELK_NETBKP_ADD), -1);
    EXPECT_EQ(ZELKNetBackupSetServerPasswd("root", nullptr, "s", ZELK_NETBKP_MODIFY), -1);
    EXPECT_EQ(ZELKNetBackupSetServerPasswd("root", "root", "s", 4), -1);
}

// The configuration is changed before the secrets. In the other order this call would return -1
// with root's new secret stored and root still not allowed.
TEST(NetBackupSecrets, AnAllowedUsersLineThatCannotBeReplacedFailsBeforeAnySecretIsWritten)
{
    ylib_testing::skipPauses();
    ylib_testing::installBackupRcScripts();
    writeFile(ZELK_RSYNCD_SECRETS, "rsync:old\n", 0640, 0, 25);
    const std::string conf = "[backup]\n  auth users = rsync\n" + kSecretsLine;
    writeFile(ZELK_RSYNCD_CONF, conf);
    // A file that cannot be replaced: rename() over a mount point fails.
    ASSERT_EQ(mount(ZELK_RSYNCD_CONF, ZELK_RSYNCD_CONF, nullptr, MS_BIND, nullptr), 0);
    ylib_testing::SyslogCapture log;
    const int r = ZELKNetBackupSetServerPasswd("rsync", "root", "new", ZELK_NETBKP_MODIFY);
    // The code is read at once, before later calls can change it, and the mount is removed before
    // the first check, so a failed check does not leave it behind.
    const int code = YLIBCErrorGetCode();
    umount(ZELK_RSYNCD_CONF);
    EXPECT_EQ(r, -1);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(logged(log, "YLIBCFileSetLine(szFile=[/etc/rsyncd.conf], szKey=[auth users]) failed"));
    EXPECT_EQ(readFile(ZELK_RSYNCD_CONF), conf);
    EXPECT_EQ(readFile(ZELK_RSYNCD_SECRETS), "rsync:old\n");
}

// The name must match from the start of the line to the colon: a search anywhere in the line would
// find rsync inside xrsync and return zzz. As when storing, admin means root.
TEST(NetBackupSecrets, ReadingASecret)
{
    ylib_testing::SyslogCapture log;
    writeFile(ZELK_RSYNCD_SECRETS, "xrsync:zzz\nroot:abc|def\n", 0640);
    char out[64];
    EXPECT_EQ(ZELKNetBackupGetServerPasswd("admin", out, sizeof out), 0);
    EXPECT_STREQ(out, "abc|def");
    // Size 4 holds abc and the terminating zero. The return value is still 0, so it does not
    // report the cut.
    EXPECT_EQ(ZELKNetBackupGetServerPasswd("root", out, 4), 0);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(ZELKNetBackupGetServerPasswd("rsync", out, sizeof out), -1);
    EXPECT_TRUE(logged(log, "can not get rsync server password!"));
    EXPECT_EQ(ZELKNetBackupGetServerPasswd(nullptr, out, sizeof out), -1);
}

TEST(NetBackupSecrets, NewSecretsFileIsMadeWholeAndNeverThroughALink)
{
    ylib_testing::skipPauses();
    writeFile(ZELK_RSYNCD_CONF, kSecretsLine);
    ASSERT_EQ(NetBackupSetRsyncdSecrets(nullptr, "root", "c|e"), 0);
    EXPECT_EQ(readFile(ZELK_RSYNCD_SECRETS), "root:c|e\n");
    struct stat st {};
    ASSERT_EQ(stat(ZELK_RSYNCD_SECRETS, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, 25u);

    // A link planted where the file is missing is neither followed nor kept.
    unlink(ZELK_RSYNCD_SECRETS);
    ASSERT_EQ(symlink("/tmp/planted", ZELK_RSYNCD_SECRETS), 0);
    EXPECT_EQ(NetBackupSetRsyncdSecrets(nullptr, "root", "c|e"), -1);
    EXPECT_NE(access("/tmp/planted", F_OK), 0);

    unlink(ZELK_RSYNCD_SECRETS);
    // An entry is one line, name:secret. A line break in the secret would begin a second entry,
    // and ro:ot with s would read back as user ro with the secret ot:s. Both are refused before a
    // file is made.
    EXPECT_EQ(NetBackupSetRsyncdSecrets(nullptr, "root", "two\nlines"), -1);
    EXPECT_EQ(NetBackupSetRsyncdSecrets(nullptr, "ro:ot", "s"), -1);
    EXPECT_NE(access(ZELK_RSYNCD_SECRETS, F_OK), 0);
    EXPECT_EQ(NetBackupDelSecret("root"), -1) << "no secrets file";
}

// The failing change must also end with a start, or the daemon would stay down. skipPauses is not
// called here because the time between stop and start is measured below.
TEST(NetBackupSecrets, DaemonIsStartedAgainAfterEveryChange)
{
    writeFile(YLIB_INFO_CONF, "use_rsyncd_conf=\"yes\"\n");
    writeFile(ZELK_RSYNCD_CONF, "auth users = root\n" + kSecretsLine);
    writeFile(ZELK_RSYNCD_SECRETS, "root:a\n", 0640);
    // Even a script that answers with an error has run.
    ylib_testing::installBackupRcScripts(1);
    ASSERT_EQ(ZELKNetBackupSetServerPasswd("root", "root", "b", ZELK_NETBKP_MODIFY), 0);

    // The secrets file cannot be replaced while it is a read-only mount.
    ASSERT_EQ(mount(ZELK_RSYNCD_SECRETS, ZELK_RSYNCD_SECRETS, nullptr, MS_BIND, nullptr), 0);
    // Linux ignores the read-only flag when a bind mount is first made, so a second, remounting
    // call sets it.
    ASSERT_EQ(mount(nullptr, ZELK_RSYNCD_SECRETS, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
              0);
    EXPECT_EQ(ZELKNetBackupSetServerPasswd("root", "root", "c", ZELK_NETBKP_MODIFY), -1);
    umount(ZELK_RSYNCD_SECRETS);
    EXPECT_EQ(readFile(ZELK_RSYNCD_SECRETS), "root:b\n");

    const auto calls = ylib_testing::rcCalls();
    ASSERT_EQ(calls.size(), 4u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].script, "S84rsyncd.sh");
        EXPECT_EQ(calls[i].action, i % 2 == 0 ? "stop" : "start");
    }
    for (size_t i = 0; i < calls.size(); i += 2) {
        const double pause = calls[i + 1].seconds - calls[i].seconds;
        EXPECT_GT(pause, 1.5);
        EXPECT_LT(pause, 30.0);
    }
}

// The scripts exit with 3 and the result is still 0, so an exit status is not a failure. A script
// that cannot be run is one, as the last check shows.
TEST(NetBackupSecrets, ServiceActions)
{
    ylib_testing::installBackupRcScripts(3);
    struct Row {
        int action;
        const char *supportssh;
        int result;
        std::vector<std::string> calls; // "script action"
    };
    // The supportssh value is compared with case, so "Yes" leaves the SSH script out, unlike the
    // switches in the next test. A stop restarts SSH instead of stopping it.
    const Row rows[] = {
        {ZELK_NETBKP_STOP, "yes", 0,
         {"S84rsyncd.sh stop", "S85zelknetbkpd.sh stop", "S95sshd.sh restart"}},
        {ZELK_NETBKP_START, "yes", 0,
         {"S84rsyncd.sh start", "S85zelknetbkpd.sh start", "S95sshd.sh start"}},
        {ZELK_NETBKP_START, "Yes", 0, {"S84rsyncd.sh start", "S85zelknetbkpd.sh start"}},
        {3, "yes", -1, {}},
    };
    size_t seen = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.action);
        writeFile(YLIB_INFO_DEFAULTS_CONF, std::string("supportssh=\"") + r.supportssh + "\"\n");
        EXPECT_EQ(ZELKNetBkpServiceAction(r.action), r.result);
        const auto calls = ylib_testing::rcCalls();
        std::vector<std::string> got;
        for (size_t i = seen; i < calls.size(); ++i)
            got.push_back(calls[i].script + " " + calls[i].action);
        seen = calls.size();
        EXPECT_EQ(got, r.calls);
    }
    // This reads the code left by the unknown action 3, so that row has to stay last.
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    unlink("/usr/zelk/etc/rc.d/S85zelknetbkpd.sh");
    EXPECT_EQ(ZELKNetBkpServiceAction(ZELK_NETBKP_STOP), -1) << "a script that cannot run";
}

TEST(NetBackupSecrets, SwitchesOfTheSystemConfiguration)
{
    struct Row {
        const char *conf;
        int enabled, useConf;
    };
    const Row rows[] = {
        {"runnetbkp=\"YES\"\nuse_rsyncd_conf=\"yes\"\n", 1, 1},
        {"runnetbkp=\"no\"\nuse_rsyncd_conf=\"Yes\"\n", 0, 1},
        {"", 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.conf);
        writeFile(YLIB_INFO_CONF, r.conf);
        EXPECT_EQ(BlZELKNetBkpIsEnabled(), r.enabled);
        EXPECT_EQ(BlZELKNetBkpUseRsyncdConf(), r.useConf);
    }
}

} // namespace
