// The migration steps of the web server's PHP settings and files. The user
// settings they write are read back by PHP's own parser, as the web server
// reads them.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/support/compare/file_state.h"
#include "testing/support/fixtures/updater_tests.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "updt_steps.h"

namespace {

using namespace ylib_testing;

// The PHP settings file that the steps write. Both helpers below read it, and it lies in the same
// folder as the extension list.
const std::string kUser = "/usr/zelk/etc/php/user-setting.ini";
const std::string kOldIni = "/usr/zelk/etc/php.ini";
// One extension per line; a leading semicolon turns the line off.
const std::string kExt = "/usr/zelk/etc/php/extension.ini";

// The key as PHP's raw ini scanner reads the file.
std::string PhpRaw(const std::string &key)
{
    // With -n PHP loads no ini file of its own, so only the parsed file counts. The raw scanner
    // hands back On and Off as written, where the normal one would turn them into "1" and an empty
    // text. "(absent)" tells a missing key from an empty value. The key goes into single-quoted
    // PHP code, so it must hold no quote.
    const RunResult r =
        run({"php", "-n", "-r",
             "$a = parse_ini_file('" + kUser + "', false, INI_SCANNER_RAW);"
             "if ($a === false) { echo 'PARSE ERROR'; exit(1); }"
             "echo array_key_exists('" + key + "', $a) ? $a['" + key + "'] : '(absent)';"});
    // A failure comes back as text, so the comparison in the test fails and prints PHP's own
    // message.
    return r.status == 0 ? r.out : "php failed: " + r.out + r.err;
}

// open_basedir as the interpreter takes it from the file. This machine's
// PHP refuses to start on the register_globals directive that the
// appliance's older PHP still knows, so it reads a copy without that line.
std::string PhpOpenBaseDir()
{
    std::string copy;
    const std::string text = readFile(kUser);
    // Each line is taken with its line end, so the copy keeps the rest byte for byte. For
    // "register_globals= On\n" the end is at 20: 21 characters are left out and the next line
    // starts at 21. A last line without a line end runs to the end of the text and stops the loop.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? end : end - at + 1);
        if (line.rfind("register_globals", 0) != 0)
            copy += line;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    writeFile("/tmp/php-check.ini", copy);
    // ini_get gives the value in force after start-up, so this also shows that the interpreter
    // accepts the line, which parsing alone would not.
    const RunResult r = run({"env", "PHP_INI_SCAN_DIR=", "php", "-c", "/tmp/php-check.ini", "-r",
                             "echo ini_get('open_basedir');"});
    return r.status == 0 ? r.out : "php failed: " + r.out + r.err;
}

// A4, A6, A10 and A14 as a build-1500 walk runs them, then A25, then the
// same walk again: the first run's values stay.
TEST(PhpSteps, OpenBaseDirChainAndASecondRun)
{
    ASSERT_EQ(access("/usr/bin/php", X_OK), 0) << "set-up installs php-cli";
    writeFile(kInfoConf, "hostname=\"box\"\nphpregisterglobal=\"yes\"\n");
    // The ";comment" behind the value must not come along: the paths expected below end at /b.
    writeFile(kOldIni, "[PHP]\nopen_basedir = /a:/b;comment\nsafe_mode_exec_dir = /opt/bin\n");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first run" : "second run");
        EXPECT_EQ(UpgradePHPUserSetting(), 0);
        EXPECT_EQ(UpdatePHPUserSettingDisplayErrors(), 0);
        EXPECT_EQ(UpdateAddNewPathToOpenBaseDir(), 0);
        // Looked at in the first pass only, because the second one starts from a file that already
        // went through the whole chain.
        if (pass == 0) {
            EXPECT_EQ(PhpOpenBaseDir(), "/usr/zelk/etc/preference:/a:/b");
        }
        EXPECT_EQ(UpdatePHPUserSettingSafeModeExecDir(), 0);
        EXPECT_EQ(UpdateAddEtcDefToOpenBaseDir(), -1);
        EXPECT_EQ(UpdateUsrZelkEtcPreference(), -1);
        // Comes last, as it removes the old ini that the chain started from. The second pass
        // therefore runs without that file, and this step must answer 0 with nothing left to
        // remove.
        EXPECT_EQ(UpdateUnlinkOldPHPConf(), 0);
        EXPECT_FALSE(exists(kOldIni));

        EXPECT_EQ(PhpOpenBaseDir(), "/etc.defaults:/a:/b");
        EXPECT_EQ(PhpRaw("register_globals"), "On");
        EXPECT_EQ(PhpRaw("apc.enabled"), "1");
        EXPECT_EQ(PhpRaw("display_errors"), "Off");
        EXPECT_EQ(PhpRaw("safe_mode_exec_dir"), "/opt/bin");
    }
    // The exact text shows what the parser hides: each key stands there once after two passes, in
    // this order and with this spacing.
    EXPECT_EQ(readFile(kUser), "register_globals= On\napc.enabled= 1\n"
                               "open_basedir= /etc.defaults:/a:/b\ndisplay_errors= Off\n"
                               "safe_mode_exec_dir = /opt/bin\n");
}

// An open_basedir value that has swallowed display_errors is emptied whole, /a and /b included,
// and the key gets a line of its own. A display_errors line that already stands alone keeps its
// value, even On, and gains only the missing line end.
TEST(PhpSteps, DisplayErrorsRepairsOpenBaseDir)
{
    struct Case {
        const char *name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"last part display_errors", "open_basedir= /a:display_errors\n",
         "open_basedir = \ndisplay_errors= Off\n"},
        {"a glued key", "open_basedir= /a:/b display_errors= Off\n",
         "open_basedir = \ndisplay_errors= Off\n"},
        {"a last line without line end", "open_basedir= /a\ndisplay_errors= On",
         "open_basedir= /a\ndisplay_errors= On\n"},
        {"an empty file", "", "display_errors= Off\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(kUser, c.before);
        EXPECT_EQ(UpdatePHPUserSettingDisplayErrors(), 0);
        EXPECT_EQ(readFile(kUser), c.after);
        // Glued to the open_basedir line, the key would be part of that value and PHP would not
        // find it.
        EXPECT_NE(PhpRaw("display_errors"), "(absent)");
    }
}

TEST(PhpSteps, ExtensionSwitchesAndTheirList)
{
    // Three entries to turn on, two to turn off, and gd, which no step here touches. The second
    // pass shows that a step sets a state and does not toggle it.
    const std::string list = ";extension = pdo_pgsql.so\n;extension = mbstring.so\n"
                             ";extension = curl.so\nextension = ZendGuardLoader.so\n"
                             "extension = intl.so\nextension = gd.so\n";
    writeFile(kExt, list);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(UpdateForceEnablePdoPgsql(), 0);
        EXPECT_EQ(UpdateForceEnableMbstring(), 0);
        EXPECT_EQ(UpdateForceEnableCurl(), 0);
        EXPECT_EQ(UpdateDisableZendGuardLoader(), 0);
        EXPECT_EQ(UpdateDisableIntl(), 0);
        EXPECT_EQ(readFile(kExt), "extension = pdo_pgsql.so\nextension = mbstring.so\n"
                                  "extension = curl.so\n;extension = ZendGuardLoader.so\n"
                                  ";extension = intl.so\nextension = gd.so\n");
    }
    // Lists whatever else lies in the folder, such as a leftover temporary file. The user settings
    // belong to this folder too, so the test needs a root that starts without them.
    EXPECT_EQ(run({"/bin/sh", "-c", "ls /usr/zelk/etc/php | grep -v '^extension.ini$'"}).out, "");
    removeTree(kExt);
    // Without a list the two steps answer differently, 0 and -1, and neither may create the file.
    EXPECT_EQ(UpdateForceEnablePdoPgsql(), 0);
    EXPECT_EQ(UpdateForceEnableCurl(), -1);
    EXPECT_FALSE(exists(kExt));
}

// A power cut after the step must not bring the old list back: the folder
// holds the rename only once it is synced.
TEST(PhpSteps, TheSwitchedListsFolderIsSyncedAfterTheRename)
{
    writeFile(kExt, ";extension = pdo_pgsql.so\n", 0644, 0, 33);
    // Cleared after the list is written, so the trace holds only what the step itself does.
    ylib_testing::clearTrace();
    ylib_testing::traceSyncs(true);
    EXPECT_EQ(UpdateForceEnablePdoPgsql(), 0);
    ylib_testing::traceSyncs(false);
    EXPECT_EQ(readFile(kExt), "extension = pdo_pgsql.so\n");
    EXPECT_TRUE(ylib_testing::folderSyncedAfterRename(ylib_testing::trace(), kExt));
    struct stat st {};
    // A rename puts a new file in place of the old one, so mode and group 33 last only if the step
    // carries them over.
    ASSERT_EQ(stat(kExt.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_gid, 33u);
}

TEST(PhpSteps, WebServerFilesMoveAndAltPortSitesInheritOnce)
{
    writeFile("/usr/zelk/apache/conf/server-ca.crt", "CA\n");
    EXPECT_EQ(UpdateMoveServerCACrt(), 0);
    EXPECT_EQ(readFile("/usr/zelk/etc/ssl/ssl.intercrt/server-ca.crt"), "CA\n");
    EXPECT_FALSE(exists("/usr/zelk/apache/conf/server-ca.crt"));
    // The source is gone by now; a repeated move still counts as success.
    EXPECT_EQ(UpdateMoveServerCACrt(), 0);

    const std::string site = "<VirtualHost *:8081>\nRewriteEngine on\n</VirtualHost>\n";
    const std::string inherits =
        "<VirtualHost *:8081>\nRewriteEngine on\nRewriteOptions Inherit\n</VirtualHost>\n";
    // A name with a blank and a quote is a name like any other.
    const std::string odd = "/usr/zelk/etc/sites-enabled/my 'site'.alt_port.conf";
    // The names cover ".alt_port" in the middle and near the end of a name, a subfolder and the
    // second sites folder. web.conf has the same content but not the name, so it must stay as it
    // is.
    writeFile("/usr/zelk/etc/sites-available/web.alt_port.conf", site, 0640);
    writeFile("/usr/zelk/etc/sites-available/deep/x.alt_port_2", site);
    writeFile("/usr/zelk/etc/sites-available/web.conf", site);
    writeFile(odd, site);
    // The second pass would show a RewriteOptions line added twice.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(UpdateApacheAltPortConf(), 0);
        EXPECT_EQ(readFile("/usr/zelk/etc/sites-available/web.alt_port.conf"), inherits);
        EXPECT_EQ(readFile("/usr/zelk/etc/sites-available/deep/x.alt_port_2"), inherits);
        EXPECT_EQ(readFile(odd), inherits);
        EXPECT_EQ(readFile("/usr/zelk/etc/sites-available/web.conf"), site);
    }
    // Rewritten in place of the old file: its mode kept, nothing beside it.
    struct stat st {};
    ASSERT_EQ(stat("/usr/zelk/etc/sites-available/web.alt_port.conf", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(run({"/bin/ls", "/usr/zelk/etc/sites-available"}).out,
              "deep\nweb.alt_port.conf\nweb.conf\n");
}

TEST(PhpSteps, HttpsSwitchIsCopied)
{
    writeFile(kInfoConf, "runHTTPS=\"yes\"\n");
    EXPECT_EQ(UpdateHttpsSetting(), 0);
    EXPECT_EQ(readFile(kInfoConf), "runHTTPS=\"yes\"\nrunWebHTTPS=\"yes\"\n");
    // Written anew, so the runWebHTTPS line of the first half is gone. With no runHTTPS to copy,
    // the new key becomes "no".
    writeFile(kInfoConf, "hostname=\"box\"\n");
    EXPECT_EQ(UpdateHttpsSetting(), 0);
    EXPECT_EQ(readFile(kInfoConf), "hostname=\"box\"\nrunWebHTTPS=\"no\"\n");
}

}  // namespace
