// The migration steps of code pages, obsolete files and keys, service
// markers, replaced rc scripts, the recycle-bin settings and the mail
// server's saved configuration.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/support/compare/file_state.h"
#include "testing/support/fixtures/share_volumes.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "updt_steps.h"
#include "ylib_bdb.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "zelk_share.h"

namespace {

using namespace ylib_testing;

TEST(PackageSteps, CodePagesBecomeLanguageCodes)
{
    // Each row gives the whole file before the step and the whole file expected after it, so a key
    // left behind or written in another order fails the row too.
    struct Case {
        const char *name;
        std::string before, after;
    };
    // In the first row 936 becomes chs, 1254 becomes trk and the codepage_apple line is dropped.
    // In the second row codepage is absent at first, so it is added with enu below the line
    // already there. An empty value or one that is not a number also ends as enu.
    const Case cases[] = {
        {"numbers", "codepage=\"936\"\ncodepage_mediaservice=\"1254\"\ncodepage_apple=\"10000\"\n",
         "codepage=\"chs\"\ncodepage_mediaservice=\"trk\"\n"},
        {"absent and 850", "codepage_mediaservice=\"850\"\n",
         "codepage_mediaservice=\"enu\"\ncodepage=\"enu\"\n"},
        {"empty and not a number", "codepage=\"\"\ncodepage_mediaservice=\"abc\"\n",
         "codepage=\"enu\"\ncodepage_mediaservice=\"enu\"\n"},
        {"every number of the map",
         "codepage=\"852\"\ncodepage_mediaservice=\"866\"\n",
         "codepage=\"plk\"\ncodepage_mediaservice=\"rus\"\n"},
        {"932 and 949", "codepage=\"932\"\ncodepage_mediaservice=\"949\"\n",
         "codepage=\"jpn\"\ncodepage_mediaservice=\"krn\"\n"},
        // A run after an interrupted one keeps what the first run wrote.
        {"already language codes", "codepage=\"chs\"\ncodepage_mediaservice=\"cht\"\n",
         "codepage=\"chs\"\ncodepage_mediaservice=\"cht\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The whole file is written anew for each row, so no row sees what the one before it left.
        writeFile("/etc/zelkinfo.conf", c.before);
        EXPECT_EQ(UpgradeCodePage(), 0);
        EXPECT_EQ(readFile("/etc/zelkinfo.conf"), c.after);
        // The second call gets the converted file as its input. It must again report 0 and change
        // nothing, because the step may run more than once on one system.
        EXPECT_EQ(UpgradeCodePage(), 0);
        EXPECT_EQ(readFile("/etc/zelkinfo.conf"), c.after);
    }
    writeFile("/etc/zelkinfo.conf", "codepage=\"950\"\n");
    // The step for a single key converts just the key it is given: 950 becomes cht, and no
    // codepage_mediaservice line is added as the full step would do.
    UpgradeCodePageByKey("codepage");
    EXPECT_EQ(readFile("/etc/zelkinfo.conf"), "codepage=\"cht\"\n");
}

TEST(PackageSteps, ObsoleteFilesAndKeysGo)
{
    const char *manutil = "/usr/zelk/etc/manutil.conf";
    writeFile(manutil, "x\n");
    EXPECT_EQ(UpdateUnlinkManUtil(), 0);
    EXPECT_FALSE(exists(manutil));
    EXPECT_EQ(UpdateUnlinkManUtil(), 0);  // already gone
    // A folder at the path cannot be unlinked, so the step reports -1. This sets a real failure
    // apart from a missing file, which counts as success.
    makeDir(manutil);
    EXPECT_EQ(UpdateUnlinkManUtil(), -1);
    rmdir(manutil);

    writeFile("/etc/zelkinfo.conf", "hostname=\"box\"\neventtest=\"1\"\n");
    EXPECT_EQ(UpdateRemoveMailTestKey(), 0);
    // Comparing the whole file shows that the neighbouring hostname line survives the removal.
    EXPECT_EQ(readFile("/etc/zelkinfo.conf"), "hostname=\"box\"\n");
    // Without the key the step reports -1, as ordinary as that is.
    EXPECT_EQ(UpdateRemoveMailTestKey(), -1);
    EXPECT_EQ(readFile("/etc/zelkinfo.conf"), "hostname=\"box\"\n");

    // The marker is removed first, so finding it afterwards proves that this call made it.
    std::remove("/var/spool/zelkeaupgrade.init");
    makeDir("/var/spool");
    EXPECT_EQ(UpgradeEA(), 0);
    EXPECT_TRUE(exists("/var/spool/zelkeaupgrade.init"));
}

TEST(PackageSteps, RcScriptsOfInstalledPackagesGo)
{
    makeDir("/usr/local/etc/rc.d");
    emptyFolder("/usr/local/etc/rc.d");
    // With no script in the folder the step reports -1; the same call reports 0 below, once there
    // is something to remove.
    EXPECT_EQ(UpdateRemoveObsoleteRcScripts(), -1);
    writeFile("/usr/local/etc/rc.d/foo.sh", "#!/bin/sh\n", 0755);
    writeFile("/usr/local/etc/rc.d/bar.sh", "#!/bin/sh\n", 0755);
    writeFile("/usr/local/etc/rc.d/baz.sh", "#!/bin/sh\n", 0755);
    writeFile("/usr/local/etc/rc.d/foo.conf", "x\n");
    // Only foo has a folder under /var/packages. bar has no entry there and baz has a plain file,
    // so foo.sh alone may be deleted.
    makeDir("/var/packages/foo");
    writeFile("/var/packages/baz", "a file, not a package folder\n");
    EXPECT_EQ(UpdateRemoveObsoleteRcScripts(), 0);
    EXPECT_FALSE(exists("/usr/local/etc/rc.d/foo.sh"));
    EXPECT_TRUE(exists("/usr/local/etc/rc.d/bar.sh"));
    EXPECT_TRUE(exists("/usr/local/etc/rc.d/baz.sh"));
    // foo.conf shares the installed package's name but lacks the .sh ending, so it must stay.
    EXPECT_TRUE(exists("/usr/local/etc/rc.d/foo.conf"));
}

TEST(PackageSteps, RecycleBinSwitchMovesIntoTheShares)
{
    // The object is named so that it lives until the end of the test; an unnamed temporary would
    // be destroyed at the end of this line.
    const ylib_testing::ShareVolumes volume;
    ylib_testing::writeShareAccounts({"alice"});
    ylib_testing::writeSmbConf("[global]\n\tworkgroup=WORKGROUP\n[music]\n\tpath=/volume1/music\n");
    writeFile("/etc/zelkinfo.conf", "cifs_recycle_bin_enabled=\"yes\"\n");
    EXPECT_EQ(UpdateRecycleBinConf(), 0);
    // A change of a share other than the default one names the default
    // share when none was named.
    EXPECT_EQ(readFile("/etc/zelkinfo.conf"),
              "enable_homeshare_recyclebin=\"yes\"\ndefshare=\"public\"\n");
    // This searches the whole configuration, so it shows that the switch was written but not under
    // which share.
    EXPECT_NE(readFile(ZELK_SMB_CONF).find("enable recycle bin=yes"), std::string::npos);

    SyslogCapture log;
    // The first run replaced the old key, so it has to be written again for the second run to have
    // anything to move.
    writeFile("/etc/zelkinfo.conf", "cifs_recycle_bin_enabled=\"yes\"\n");
    // A folder at the temporary configuration's path gets in the way of the rewrite, which turns
    // the 0 above into -1 and brings the two log lines.
    makeDir(ZELK_SMB_CONF_TMP);
    EXPECT_EQ(UpdateRecycleBinConf(), -1);
    EXPECT_TRUE(log.waitFor("updater_lib:"));
    EXPECT_TRUE(log.waitFor("Upgrade recycle bin conf failed."));
}

// The FTP step rewrites the Samba configuration in the second in which an
// earlier step built the share database from it; the recycle-bin step
// then stores every share from that database and writes the configuration
// back from it: the FTP limits must survive.
TEST(PackageSteps, RecycleBinStepAfterTheFtpStepInOneSecondKeepsTheFtpLimits)
{
    const ylib_testing::ShareVolumes volume;
    ylib_testing::writeShareAccounts({"alice"});
    ylib_testing::writeSmbConf("[global]\n\tworkgroup=WORKGROUP\n"
                               "[drop]\n\tpath=/volume1/drop\n\tftp write only = yes\n");
    // Opening the database is enough to build it from the configuration just written; the handle
    // itself is not needed and is closed at once.
    PZELKSHAREDB db = ZELKShareDBOpen();
    ASSERT_NE(db, nullptr);
    ZELKShareDBClose(db);
    struct stat built {};
    // The configuration's time is taken after the build and before the FTP step rewrites the file,
    // so it is the time the database was built from.
    ASSERT_EQ(stat(ZELK_SMB_CONF, &built), 0);
    EXPECT_EQ(UpdateConvertFTPWriteOnly(), 0);
    // The step leaves the database it did not write marked as built from a
    // file of another time (stored time 0): its next open builds it again,
    // however little the file system tells the two files apart.
    PYLIBBDB table = YLIBCBdbOpen(ZELK_SHARE_DB_PATH, O_RDONLY, 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(YLIBCBdbIsNeedToRebuild(table, 0), 0) << "the stored time is not 0";
    // The table is closed before the recycle-bin step runs, since that step works with the same
    // database.
    YLIBCBdbClose(table);
    // However fast or slow this machine: the rewrite falls in the build's
    // second.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {built.st_mtim.tv_sec, 1}};
    // The access time is left alone and the modification time becomes the build's second plus one
    // nanosecond. If the build saw 100.5 s, the file now says 100.000000001 s: equal in whole
    // seconds, though the content is newer.
    ASSERT_EQ(utimensat(AT_FDCWD, ZELK_SMB_CONF, times, 0), 0);
    writeFile("/etc/zelkinfo.conf", "cifs_recycle_bin_enabled=\"yes\"\n");
    EXPECT_EQ(UpdateRecycleBinConf(), 0);
    const std::string conf = readFile(ZELK_SMB_CONF);
    // The single "ftp write only" line of the drop share must have become three separate limits.
    // The recycle-bin line shows that the last step really did write the file, so the limits did
    // not survive merely because nothing happened.
    for (const char *line : {"ftp disable list=yes", "ftp disable modify=yes",
                             "ftp disable download=yes", "enable recycle bin=yes"})
        EXPECT_NE(conf.find(line), std::string::npos) << line << "\n" << conf;
}

TEST(PackageSteps, MailServerFilesAreSavedEachOnItsOwn)
{
    const std::string etc = "/usr/zelk/maildeck/etc/";
    for (const char *f : {"aliases", "master.cf", "dovecot.conf"})
        writeFile(etc + f, std::string(f) + " content\n");
    SyslogCapture log;
    // main.cf was never written, yet the result is 0: a missing source is logged and does not fail
    // the step.
    EXPECT_EQ(UpdateBackupMailServerConf(), 0);
    const std::string saved = "/usr/zelk/etc/packages/MailServer/OldConf/";
    for (const char *f : {"aliases", "master.cf", "dovecot.conf"})
        EXPECT_EQ(readFile(saved + f), std::string(f) + " content\n") << f;
    EXPECT_FALSE(exists(saved + "main.cf"));
    EXPECT_TRUE(log.waitFor("backup main.cf failed."));
}

// The folders, markers and copies of the steps that once ran mkdir -p,
// touch, cp and rm: what those commands left (content, owner, mode, the old
// file gone), and the step's failure where the command would have failed.
TEST(PackageSteps, FoldersMarkersAndCopiesAreWhatTheCommandsLeft)
{
    const std::string oldCrt = "/usr/zelk/apache/conf/server-ca.crt";
    const std::string newCrt = "/usr/zelk/etc/ssl/ssl.intercrt/server-ca.crt";
    const std::string saved = "/usr/zelk/etc/packages/MailServer/OldConf/";
    const std::string mail = "/usr/zelk/maildeck/etc/";
    struct Case {
        const char *name;
        // Most of these functions capture the test's local variables by reference, so they may run
        // only while this test's scope is alive.
        std::function<void()> setUp;
        int (*step)();
        int result;
        const char *logged;  // a line the step must log, or nullptr
        std::function<void()> check;
    };
    // A failed ASSERT leaves only this function, not the test. lstat does not follow links, so a
    // symbolic link at the path fails the type check even if its target would match.
    auto owner = [](const std::string &path, uid_t uid, gid_t gid, mode_t mode) {
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
        EXPECT_TRUE(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) << path;
        EXPECT_EQ(st.st_uid, uid) << path;
        EXPECT_EQ(st.st_gid, gid) << path;
        EXPECT_EQ(st.st_mode & 07777, mode) << path;
    };
    auto unwrittenCopy = [&](const char *call, int error) {
        for (const char *f : {"aliases", "main.cf", "master.cf", "dovecot.conf"})
            writeFile(mail + f, std::string(f) + "\n");
        // The stored error code is cleared, so the code checked afterwards must come from the step
        // and not from an earlier case.
        YLIBCErrorSetCode(0);
        // The pattern ends in a star, so the fault also covers longer names that begin with
        // main.cf in the target folder. The other three files are not touched by it.
        ylib_testing::addFault({.call = call, .device = saved + "main.cf*", .error = error});
    };
    auto savedButMainCf = [&](int code) {
        // At least one call must have hit the fault; otherwise the case would not have tested the
        // failure at all. The count is read before the faults are cleared.
        EXPECT_GE(ylib_testing::faultCalls(0), 1u);
        ylib_testing::clearFaults();
        EXPECT_EQ(YLIBCErrorGetCode(), code);
        for (const char *f : {"aliases", "master.cf", "dovecot.conf"})
            EXPECT_EQ(readFile(saved + f), std::string(f) + "\n") << f;
        // The exact listing shows that neither main.cf nor a partly written file with a visible
        // name stays behind.
        EXPECT_EQ(run({"/bin/sh", "-c", "ls " + saved}).out, "aliases\ndovecot.conf\nmaster.cf\n");
    };
    const Case cases[] = {
        {"mail files saved: new copies are ours with the source's mode, an old one keeps its own",
         [&] {
             // The source belongs to 5:7 with mode 0640. Its new copy must take the mode but
             // belong to the user running the step.
             writeFile(mail + "aliases", "aliases\n", 0640, 5, 7);
             writeFile(mail + "main.cf", "main\n", 0666, 5, 7);
             // This target exists beforehand with its own owner and mode. Only its content may
             // change, so 8:9 and 0600 are expected afterwards, not the source's 0666.
             writeFile(saved + "main.cf", "old main\n", 0600, 8, 9);
         },
         UpdateBackupMailServerConf, 0, "backup master.cf failed.",
         [&] {
             EXPECT_EQ(readFile(saved + "aliases"), "aliases\n");
             owner(saved + "aliases", geteuid(), getegid(), 0640);
             EXPECT_EQ(readFile(saved + "main.cf"), "main\n");
             owner(saved + "main.cf", 8, 9, 0600);
             owner(saved, geteuid(), getegid(), 0755);
             EXPECT_FALSE(exists(saved + "master.cf"));
         }},
        {"mail folder blocked by a file: logged, nothing copied", [&] {
             writeFile(mail + "aliases", "aliases\n");
             // A plain file stands where a parent of OldConf is needed, so the folder cannot be
             // made. The step still reports 0 and must leave that file as it was.
             writeFile("/usr/zelk/etc/packages/MailServer", "a file\n");
         },
         UpdateBackupMailServerConf, 0, "backup aliases failed.",
         [&] { EXPECT_EQ(readFile("/usr/zelk/etc/packages/MailServer"), "a file\n"); }},
        // A copy that cannot be written or put in place fails the step with
        // that code (the full update then fails); the others are saved.
        {"a mail file's copy not written", [&] { unwrittenCopy("write", ENOSPC); },
         UpdateBackupMailServerConf, -1, "backup main.cf failed.",
         [&] { savedButMainCf(YLIB_ERR_WRITE); }},
        {"a mail file's copy not renamed", [&] { unwrittenCopy("rename", EIO); },
         UpdateBackupMailServerConf, -1, "backup main.cf failed.",
         [&] { savedButMainCf(YLIB_ERR_RENAME); }},
        {"certificate moved", [&] { writeFile(oldCrt, "CA\n", 0600, 5, 7); },
         UpdateMoveServerCACrt, 0, nullptr,
         [&] {
             EXPECT_EQ(readFile(newCrt), "CA\n");
             owner(newCrt, geteuid(), getegid(), 0600);
             owner("/usr/zelk/etc/ssl/ssl.intercrt", geteuid(), getegid(), 0755);
             // The old certificate may go only once the new one is in place; the two failing cases
             // below check that it stays otherwise.
             EXPECT_FALSE(exists(oldCrt));
         }},
        {"certificate folder blocked by a file: the old certificate stays", [&] {
             writeFile(oldCrt, "CA\n");
             writeFile("/usr/zelk/etc/ssl", "a file\n");
         },
         UpdateMoveServerCACrt, -1, "/bin/mkdir -p /usr/zelk/etc/ssl/ssl.intercrt failed.",
         [&] { EXPECT_EQ(readFile(oldCrt), "CA\n"); }},
        {"a folder where the certificate goes: the old certificate stays", [&] {
             writeFile(oldCrt, "CA\n");
             // The inner folder makes the obstacle non-empty, and finding it later shows that the
             // step did not clear the way by deleting it.
             makeDir(newCrt + "/inside");
         },
         UpdateMoveServerCACrt, -1, "/bin/cp /usr/zelk/apache/conf/server-ca.crt",
         [&] {
             EXPECT_EQ(readFile(oldCrt), "CA\n");
             EXPECT_TRUE(isFolder(newCrt + "/inside"));
         }},
        {"PHP folder blocked by a file", [] { writeFile("/usr/zelk/etc/php", "a file\n"); },
         UpgradePHPUserSetting, -1, "mkdir fail for path /usr/zelk/etc/php/",
         [] { EXPECT_EQ(readFile("/usr/zelk/etc/php"), "a file\n"); }},
        {"PHP folder made", [] {}, UpgradePHPUserSetting, 0, nullptr,
         [&] { owner("/usr/zelk/etc/php", geteuid(), getegid(), 0755); }},
        {"a marker made", [] { makeDir("/var/spool"); }, UpgradeNetBackupDataFormat, 0, nullptr,
         [&] {
             EXPECT_EQ(readFile("/var/spool/update_data_format"), "");
             // 0644 is what a file created with 0666 gets under the mask 022 set below.
             owner("/var/spool/update_data_format", geteuid(), getegid(), 0644);
         }},
        {"a marker kept as it was", [] { writeFile("/var/spool/zelkeaupgrade.init", "x\n", 0600); },
         UpgradeEA, 0, nullptr,
         [&] {
             EXPECT_EQ(readFile("/var/spool/zelkeaupgrade.init"), "x\n");
             owner("/var/spool/zelkeaupgrade.init", geteuid(), getegid(), 0600);
         }},
        {"no folder for the marker: the step still reports 0", [] {
             // The folder has to go first, because a file cannot be written at a path that a
             // folder holds.
             removeTree("/var/spool");
             writeFile("/var/spool", "a file\n");
         },
         UpgradeEA, 0, nullptr, [] { EXPECT_EQ(readFile("/var/spool"), "a file\n"); }},
    };
    // The modes expected above depend on this mask: 0777 becomes 0755 for folders. The caller's
    // mask is put back after the loop.
    const mode_t mask = umask(022);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These trees hold everything the cases read or write, so each case starts with none of
        // them and sets up just what it needs.
        for (const char *path : {"/usr/zelk/maildeck", "/usr/zelk/etc/packages", "/usr/zelk/etc/ssl",
                                 "/usr/zelk/apache", "/usr/zelk/etc/php", "/var/spool"})
            removeTree(path);
        c.setUp();
        // The capture starts after the setup, and each case has its own, so a line found in it was
        // logged during this case's step.
        SyslogCapture log;
        EXPECT_EQ(c.step(), c.result);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.waitFor(c.logged));
        }
        // The check runs last and in the fault cases also clears the fault, which would otherwise
        // still be active in the next case.
        c.check();
    }
    umask(mask);
}

}  // namespace
