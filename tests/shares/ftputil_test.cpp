// FTP settings, the chroot list and the addresses blocked in hosts.deny.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/list_items.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_info.h"
#include "zelk_ftputil.h"

namespace {

using namespace ylib_testing;
using Strings = std::vector<std::string>;


// Checks the FTP settings, the chroot list and the hosts.deny entries by writing the file a call
// reads, making the call, and comparing its result, the list it fills and the text left on disk.
// SzList owns a list, but calls that fill one take the address of the raw pointer, so a test
// releases the pointer, passes its address and then gives it back to an owner. Rewrites are judged
// by the file's mode, by stray files beside it and, where nothing should change, by its inode
// number.
SzList listOf(const Strings &items)
{
    PYLIBSZLIST list = YLIBCSzListAlloc(YLIB_SZLIST_MIN_ALLOC);
    for (const std::string &item : items)
        YLIBCSzListPush(&list, item.c_str());
    return SzList(list);
}

// Gives 0 when there is no such file. A file replaced by a rename gets another number, so an equal
// one means it was not replaced.
ino_t inodeOf(const char *path)
{
    struct stat st {};
    return stat(path, &st) == 0 ? st.st_ino : 0;
}

// Files beside the target that a rewrite may have left.
Strings leftovers(const std::string &dir, const std::string &prefix)
{
    Strings found;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // rfind from position 0 is a test for the beginning of the name: "hosts.deny.x" counts,
        // "hosts.deny" itself does not.
        if (name.rfind(prefix, 0) == 0 && name != prefix)
            found.push_back(name);
    }
    return found;
}

TEST(FtpChroot, AddKeepsEachNameOnceAndDropsComments)
{
    writeFile(ZELK_FTP_CHROOT_FILE, "alice\n# old comment\n\nbob\n", 0600);
    // "Alice" is already there as "alice", and the two spellings around "carol" are one name, so
    // only "carol" is added. The call also changes the list it is given, which afterwards holds
    // just the names that were new.
    SzList users = listOf({"Alice", "carol", "ALICE"});
    ASSERT_EQ(ZELKFTPAddChrootUser(users.get()), 0);
    EXPECT_EQ(readFile(ZELK_FTP_CHROOT_FILE), "alice\nbob\ncarol\n");
    EXPECT_EQ(listItems(users.get()), Strings{"carol"}) << "names already listed leave the list";
    struct stat st {};
    ASSERT_EQ(stat(ZELK_FTP_CHROOT_FILE, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(leftovers("/usr/zelk/etc", "ftpchroot.conf").empty());

    // Without a file the add starts a new one.
    unlink(ZELK_FTP_CHROOT_FILE);
    SzList fresh = listOf({"x", "DOM\\y"});
    ASSERT_EQ(ZELKFTPAddChrootUser(fresh.get()), 0);
    EXPECT_EQ(readFile(ZELK_FTP_CHROOT_FILE), "x\nDOM\\y\n");

    // A name with a line break would turn into two entries. The call refuses the whole list, so
    // the valid "ok" is not added either.
    SzList broken = listOf({"ok", "two\nlines"});
    EXPECT_EQ(ZELKFTPAddChrootUser(broken.get()), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(readFile(ZELK_FTP_CHROOT_FILE), "x\nDOM\\y\n");
    EXPECT_EQ(ZELKFTPAddChrootUser(nullptr), -1);
}

TEST(FtpChroot, DeleteIgnoresCaseAndAMissingList)
{
    writeFile(ZELK_FTP_CHROOT_FILE, "#c\nAlice\nbob\nDOM\\Bob\n");
    // Names are compared whole and without regard to case: "dom\bob" takes out "DOM\Bob" but not
    // the plain "bob". A name that is not listed is no error.
    SzList gone = listOf({"ALICE", "dom\\bob", "nobody"});
    ASSERT_EQ(ZELKFTPDeleteChrootUser(gone.get()), 0);
    EXPECT_EQ(readFile(ZELK_FTP_CHROOT_FILE), "bob\n");
    unlink(ZELK_FTP_CHROOT_FILE);
    EXPECT_EQ(ZELKFTPDeleteChrootUser(gone.get()), 0);
    EXPECT_NE(access(ZELK_FTP_CHROOT_FILE, F_OK), 0) << "a delete creates nothing";
    EXPECT_EQ(ZELKFTPDeleteChrootUser(nullptr), -1);
}

TEST(FtpChroot, DomainUsersAreListedOnlyWithTheUserHomeService)
{
    writeFile(ZELK_FTP_CHROOT_FILE, "DOM\\bob\nalice\n# x\n\nCarol\n");
    struct Row {
        const char *userHome;
        Strings listed;
    };
    // Domain users come after the others although the file has "DOM\bob" first; within a group the
    // order of the file is kept.
    const Row rows[] = {
        {"yes", {"alice", "Carol", "DOM\\bob"}},
        {"no", {"alice", "Carol"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.userHome);
        writeFile(YLIB_INFO_CONF, std::string("enableduserhome=\"") + r.userHome + "\"\n");
        // The call needs the address of a raw pointer, so the owner lets go here and a new one
        // takes over after it.
        PYLIBSZLIST raw = listOf({}).release();
        EXPECT_EQ(ZELKFTPEnumChrootUser(&raw), static_cast<int>(r.listed.size()));
        SzList users(raw);
        EXPECT_EQ(listItems(users.get()), r.listed);
        EXPECT_EQ(users->sortMode, YLIB_SZLIST_UNSORTED);
    }
    unlink(ZELK_FTP_CHROOT_FILE);
    SzList users = listOf({"keep"});
    PYLIBSZLIST raw = users.release();
    // A missing file counts as an empty list, not as a failure.
    EXPECT_EQ(ZELKFTPEnumChrootUser(&raw), 0);
    users.reset(raw);
    EXPECT_EQ(ZELKFTPEnumChrootUser(nullptr), -1);
}

TEST(FtpSettings, ConfigurationRecord)
{
    struct Row {
        std::string conf;
        const char *port;
        int tlsMode;
    };
    // Unless runftpd is yes, TLS is off whatever the other keys say. When it is, ftpenablessl
    // decides, and an unknown value there means off. The rows without that key go by ftponlyssl,
    // and with neither key the mode is BOTH. The last row cuts a port of nine digits to the first
    // seven.
    const Row rows[] = {
        {"", "21", ZELK_FTP_TLS_OFF},
        {"runftpd=\"yes\"\nftpenablessl=\"both\"\nftpport=\"2121\"\n", "2121", ZELK_FTP_TLS_BOTH},
        {"runftpd=\"no\"\nftpenablessl=\"both\"\n", "21", ZELK_FTP_TLS_OFF},
        {"runftpd=\"YES\"\nftpenablessl=\"nosecure\"\n", "21", ZELK_FTP_TLS_PLAIN},
        {"runftpd=\"yes\"\nftpenablessl=\"onlysecure\"\n", "21", ZELK_FTP_TLS_ONLY},
        {"runftpd=\"yes\"\nftpenablessl=\"other\"\n", "21", ZELK_FTP_TLS_OFF},
        {"runftpd=\"yes\"\nftponlyssl=\"yes\"\n", "21", ZELK_FTP_TLS_ONLY},
        {"runftpd=\"yes\"\nftponlyssl=\"no\"\n", "21", ZELK_FTP_TLS_BOTH},
        {"runftpd=\"yes\"\n", "21", ZELK_FTP_TLS_BOTH},
        {"ftpport=\"123456789\"\n", "1234567", ZELK_FTP_TLS_OFF},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.conf);
        writeFile(YLIB_INFO_CONF, r.conf);
        ZELKFTPCONFIG config;
        // Filled with a pattern so that a field the call forgets to set can't look like a proper
        // zero.
        memset(&config, 0x5A, sizeof config);
        ASSERT_EQ(ZELKFTPConfigGet(&config), 0);
        EXPECT_STREQ(config.szPort, r.port);
        EXPECT_EQ(config.tlsMode, r.tlsMode);
    }
    // The value of 300 digits is there to be too long for a normal field; the call must still
    // succeed. "Yes" in mixed case counts as yes, and the absent download rate gives 0.
    writeFile(YLIB_INFO_CONF, "ftp_trans_ext_ip=\"Yes\"\nftpmaxuploadrate=\"512\"\nftplowport=\"55536\"\n"
                              "ftpUserChroot=\"yes\"\nftpxferlog=\"no\"\nftpanonymousroot=\"pub\"\n"
                              "ftpmaxconnperip=\"" + std::string(300, '7') + "\"\n");
    ZELKFTPCONFIG config;
    ASSERT_EQ(ZELKFTPConfigGet(&config), 0);
    EXPECT_EQ(config.extIP, 1);
    EXPECT_EQ(config.maxUploadRate, 512);
    EXPECT_EQ(config.maxDownloadRate, 0);
    EXPECT_EQ(config.lowPort, 55536);
    EXPECT_EQ(config.userChroot, 1);
    EXPECT_EQ(config.xferLog, 0);
    EXPECT_STREQ(config.szAnonymousRoot, "pub");

    unlink(YLIB_INFO_CONF);
    // A folder in place of the file makes reading fail for root too, which permission bits would
    // not do.
    ylib_testing::makeDir(YLIB_INFO_CONF);
    EXPECT_EQ(ZELKFTPConfigGet(&config), -1) << "an unreadable configuration";
    EXPECT_EQ(ZELKFTPFipsGet(), -1);
    // The timeout has no failure value: it falls back to the default where the other two calls
    // return -1.
    EXPECT_EQ(ZELKFTPTimeoutGet(), ZELK_FTP_TIMEOUT_DEFAULT);
}

TEST(FtpSettings, TimeoutAndFips)
{
    ylib_testing::SyslogCapture log;
    struct Row {
        const char *conf;
        int timeout, fips;
        bool logged;
    };
    // Valid values run from 1 to 7200. Outside them, as with 0 and 7201, the result is 300 and a
    // warning is logged; an empty or absent value gives 300 silently.
    const Row rows[] = {
        {"ftptimeout=\"7200\"\nftp_enable_fips=\"YES\"\n", 7200, 1, false},
        {"ftptimeout=\"1\"\n", 1, 0, false},
        {"ftptimeout=\"7201\"\n", 300, 0, true},
        {"ftptimeout=\"0\"\n", 300, 0, true},
        {"ftptimeout=\"\"\nftp_enable_fips=\"no\"\n", 300, 0, false},
        {"", 300, 0, false},
    };
    int rowNumber = 0, warned = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.conf);
        writeFile(YLIB_INFO_CONF, r.conf);
        EXPECT_EQ(ZELKFTPTimeoutGet(), r.timeout);
        EXPECT_EQ(ZELKFTPFipsGet(), r.fips);
        // Log lines arrive some time after the call that sent them. Once the marker sent last has
        // arrived, a warning from this row must be there as well, so its absence can be trusted.
        const std::string marker = "ftp-test-sync-" + std::to_string(++rowNumber);
        syslog(LOG_ERR, "%s", marker.c_str());
        ASSERT_TRUE(log.waitFor(marker));
        int found = 0;
        for (const std::string &line : log.lines())
            found += line.find("is out of range, set it to default value") != std::string::npos;
        // The capture keeps the lines of all rows, so only the increase since the row before
        // counts.
        EXPECT_EQ(found - warned, r.logged ? 1 : 0);
        warned = found;
    }
}

TEST(DeniedHosts, ListsAndRemovesBlockedAddresses)
{
    const std::string deny = "# ftpd: 10.0.0.6\n"
                             "ftpd: 10.0.0.5\n"
                             "sshd:ALL\n"
                             "ftpd : 127.0.0.1\n"
                             "in.ftpd: 192.168.1.7 : deny\n"
                             "\n"
                             "no fields here\n"
                             "ftpd:10.0.0.5\n";
    writeFile(ZELK_HOSTS_DENY_FILE, deny, 0640);
    SzList addrs = listOf({});
    PYLIBSZLIST raw = addrs.release();
    EXPECT_EQ(ConnSecurityDenyIPEnum(&raw), 3);
    addrs.reset(raw);
    // Addresses come in the order of the file and a repeated one is listed twice.
    EXPECT_EQ(listItems(addrs.get()), (Strings{"10.0.0.5", "192.168.1.7", "10.0.0.5"}));

    // Nothing to remove: the file is not rewritten and nothing is left beside it.
    const ino_t before = inodeOf(ZELK_HOSTS_DENY_FILE);
    SzList none = listOf({"1.1.1.1", "10.0.0.6"});
    EXPECT_EQ(ConnSecurityDenyIPDelete(none.get()), 0);
    EXPECT_EQ(inodeOf(ZELK_HOSTS_DENY_FILE), before);
    EXPECT_EQ(readFile(ZELK_HOSTS_DENY_FILE), deny);
    EXPECT_TRUE(leftovers("/etc", "hosts.deny").empty());

    SzList some = listOf({"10.0.0.5", "ALL"});
    EXPECT_EQ(ConnSecurityDenyIPDelete(some.get()), 3);
    EXPECT_EQ(readFile(ZELK_HOSTS_DENY_FILE), "# ftpd: 10.0.0.6\n"
                                              "ftpd : 127.0.0.1\n"
                                              "in.ftpd: 192.168.1.7 : deny\n"
                                              "\n"
                                              "no fields here\n");
    struct stat st {};
    ASSERT_EQ(stat(ZELK_HOSTS_DENY_FILE, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(leftovers("/etc", "hosts.deny").empty());

    EXPECT_EQ(ConnSecurityDenyIPDelete(nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    unlink(ZELK_HOSTS_DENY_FILE);
    raw = addrs.release();
    // Here a missing file is a failure, for listing and deleting alike, unlike with the chroot
    // list.
    EXPECT_EQ(ConnSecurityDenyIPEnum(&raw), -1);
    addrs.reset(raw);
    EXPECT_EQ(ConnSecurityDenyIPDelete(some.get()), -1);
}

} // namespace
