// The migration steps that repair the account files: the smmsp members, the
// homes in the password file, the user mail list, the mail package's system
// accounts, the password files' modes, the Samba "admin users" entry and
// the low uids of the Samba password file.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/file_state.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "zelk_group.h"
#include "zelk_share.h"
#include "zelk_user.h"

namespace {

using namespace ylib_testing;

// What the shadow tools find wrong with the account files.
std::string AccountChecks()
{
    const auto pw = run({"pwck", "-qr", "/etc/passwd", "/etc/shadow"});
    const auto gr = run({"grpck", "-r", "/etc/group"});
    return pw.out + pw.err + "|" + gr.out + gr.err;
}

const char *const kGroupsWithoutSmmsp = "root:x:0:\n"
                            "mail:x:12:\n"
                            "users:x:100:\n"
                            "nobody:x:65534:\n";

TEST(AccountSteps, SmmspGroupGetsAdminAsAWholeMember)
{
    struct Case {
        const char *name;
        std::string line;   // "" no smmsp line
        std::string after;  // the line afterwards
        int result;
    };
    const Case cases[] = {
        // Before "nobody", and no member dropped.
        {"nobody listed", "smmsp:x:25:nobody,mail", "smmsp:x:25:admin,nobody,mail", 0},
        {"nobody alone", "smmsp:x:25:nobody", "smmsp:x:25:admin,nobody", 0},
        {"at the end", "smmsp:x:25:mail", "smmsp:x:25:mail,admin", 0},
        {"no member: no empty one made", "smmsp:x:25:", "smmsp:x:25:admin", 0},
        {"empty entries are not written back", "smmsp:x:25:mail,,", "smmsp:x:25:mail,admin", 0},
        // Another name that holds "admin" is not admin.
        {"administrators is not admin", "smmsp:x:25:administrators",
         "smmsp:x:25:administrators,admin", 0},
        {"nobodyelse is not nobody", "smmsp:x:25:nobodyelse", "smmsp:x:25:nobodyelse,admin", 0},
        {"admin already a member", "smmsp:x:25:mail,admin", "smmsp:x:25:mail,admin", -1},
        {"no smmsp line", "", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = std::string(kGroupsWithoutSmmsp) +
                                   (c.line.empty() ? "" : c.line + "\n") + "admins:x:101:smmsp\n";
        writeFile("/etc/group", before);
        EXPECT_EQ(UpdateSmmspGroup(), c.result);
        const std::string expected = std::string(kGroupsWithoutSmmsp) +
                                     (c.after.empty() ? "" : c.after + "\n") +
                                     "admins:x:101:smmsp\n";
        EXPECT_EQ(readFile("/etc/group"), expected);
    }
}

// The members the group database gives for a group, "<none>" when it has
// no such group.
std::string StoredMembers(const char *name)
{
    PZELKGROUP g = nullptr;
    if (ZELKGroupGetLocal(name, &g) != 0 || g == nullptr) {
        ZELKGroupFree(g);
        return "<none " + std::to_string(YLIBCErrorGetCode()) + ">";
    }
    std::string members;
    for (char **m = g->ppszMember; m != nullptr && *m != nullptr; ++m)
        members += (members.empty() ? "" : ",") + std::string(*m);
    ZELKGroupFree(g);
    return members;
}

// A step that edits the account files leaves the databases to be built
// from them: a database built before is marked and built again at its next
// open, one not built yet since the start is not built by the step.
TEST(AccountSteps, AStepsEditReachesTheDatabasesWhetherTheyWereBuiltOrNot)
{
    for (const bool built : {true, false}) {
        SCOPED_TRACE(built ? "built before" : "not built yet");
        const char *const table = ZELK_GROUPDB_BASE ".name.2668";
        writeAccountFiles(baseAccountFiles());
        writeFile("/etc/group", std::string(kGroupsWithoutSmmsp) + "smmsp:x:25:guest\n");
        writeFile("/etc/group_desc", "");
        ASSERT_EQ(run({"sh", "-c", "rm -f /tmp/.db.*"}).status, 0);
        if (built) {
            ASSERT_EQ(StoredMembers("smmsp"), "guest");
        }
        ASSERT_EQ(UpdateSmmspGroup(), 0);
        EXPECT_EQ(access(table, F_OK) == 0, built);
        EXPECT_EQ(StoredMembers("smmsp"), "guest,admin");
    }
}

// The inode of a database's first table: a build replaces the file.
ino_t TableInode(const char *table)
{
    struct stat st {};
    return stat(table, &st) == 0 ? st.st_ino : 0;
}

// An edit marks only the database built from the files it changed: the
// other one keeps its tables, and its next open builds nothing.
TEST(AccountSteps, AnEditLeavesTheDatabaseOfTheOtherFilesAsItIs)
{
    const char *const users = ZELK_USERDB_BASE ".name.2668";
    const char *const groups = ZELK_GROUPDB_BASE ".name.2668";
    auto files = baseAccountFiles();
    files.passwd += "bob:x:1026:100:Bob:/share/homes/bob:/bin/sh\n";
    files.shadow += "bob:!:20000:0:99999:7:::\n";
    writeAccountFiles(files);
    writeFile("/etc/group", std::string(kGroupsWithoutSmmsp) + "smmsp:x:25:guest\n");
    writeFile("/etc/group_desc", "");
    ASSERT_EQ(run({"sh", "-c", "rm -f /tmp/.db.*"}).status, 0);
    auto openBoth = [] {
        PZELKUSERDB u = ZELKUserDBOpen();
        ZELKUserDBClose(u);
        PZELKGROUPDB g = ZELKGroupDBOpen();
        ZELKGroupDBClose(g);
        return u != nullptr && g != nullptr;
    };
    ASSERT_TRUE(openBoth());
    const ino_t usersBefore = TableInode(users), groupsBefore = TableInode(groups);
    ASSERT_NE(usersBefore, 0u);
    ASSERT_NE(groupsBefore, 0u);

    ASSERT_EQ(UpdateSmmspGroup(), 0);  // the group file only
    ASSERT_TRUE(openBoth());
    EXPECT_EQ(TableInode(users), usersBefore) << "the user database was built again";
    EXPECT_EQ(StoredMembers("smmsp"), "guest,admin");
    const ino_t groupsAfter = TableInode(groups);
    EXPECT_NE(groupsAfter, groupsBefore);

    ASSERT_EQ(UpdatePasswdUserHomePathSet(), 0);  // the password file only
    ASSERT_TRUE(openBoth());
    EXPECT_EQ(TableInode(groups), groupsAfter) << "the group database was built again";
    EXPECT_NE(TableInode(users), usersBefore);
    PZELKUSER bob = nullptr;
    ASSERT_EQ(ZELKUserGet("bob", &bob), 0);
    EXPECT_STREQ(bob->szHomeDir, "/var/services/homes/bob");
    ZELKUserFree(bob);
}

TEST(AccountSteps, PasswordFileKeepsLocalAccountsWithTheirHomes)
{
    auto files = baseAccountFiles();
    files.passwd += "CORP\\carl:x:200001:100:Carl:/home/carl:/bin/sh\n"
                    "lucy@example.com:x:300001:100:Lucy:/home/lucy:/bin/sh\n"
                    "bob:x:1026:100:Bob:/share/homes/bob:/bin/sh\n"
                    "carol:x:1023:100::/tmp:/bin/sh\n";
    files.shadow += "bob:!:20000:0:99999:7:::\ncarol:!:20000:0:99999:7:::\n";
    writeAccountFiles(files);
    writeFile("/etc/group", kGroupsWithoutSmmsp);
    EXPECT_EQ(UpdatePasswdUserHomePathSet(), 0);
    // uid 1024 and above 1025 move under the homes; 1025 and 1023 keep
    // theirs; domain and directory accounts are gone.
    EXPECT_EQ(readFile("/etc/passwd"),
              "root:x:0:0:root:/root:/bin/sh\n"
              "admin:x:1024:100:System default user:/var/services/homes/admin:/bin/sh\n"
              "guest:x:1025:100:Guest:/tmp:/bin/sh\n"
              "bob:x:1026:100:Bob:/var/services/homes/bob:/bin/sh\n"
              "carol:x:1023:100::/tmp:/bin/sh\n");
    EXPECT_EQ(modeOf("/etc/passwd"), 0644u);
    // The remote accounts had no shadow lines; what is left is whole.
    EXPECT_EQ(AccountChecks(), "|");
    // Nothing is left beside the file.
    const auto left = run({"sh", "-c", "ls /etc | grep '^passwd\\.' || true"});
    EXPECT_EQ(left.out, "");
}

TEST(AccountSteps, PasswordFileIsKeptWhenTheWalkFailsBeforeItsEnd)
{
    // An entry too long for the walk's buffer makes getpwent_r fail in the
    // middle: a rewrite from there would drop every later account.
    auto files = baseAccountFiles();
    files.passwd = "root:x:0:0:root:/root:/bin/sh\n"
                   "long:x:1030:100:" + std::string(5000, 'g') + ":/tmp:/bin/sh\n"
                   "bob:x:1026:100:Bob:/share/homes/bob:/bin/sh\n";
    writeAccountFiles(files);
    EXPECT_EQ(UpdatePasswdUserHomePathSet(), -1);
    EXPECT_EQ(readFile("/etc/passwd"), files.passwd);
    const auto left = run({"sh", "-c", "ls /etc | grep '^passwd\\.' || true"});
    EXPECT_EQ(left.out, "");
}

TEST(AccountSteps, UserMailListHasALinePerUserAboveTheGuest)
{
    auto files = baseAccountFiles();
    files.passwd += "bob:x:1026:100::/tmp:/bin/sh\n"
                    "carol:x:1027:100::/tmp:/bin/sh\n"
                    "dave:x:1022:100::/tmp:/bin/sh\n";
    files.shadow += "bob:!:20000:0:99999:7:::\ncarol:!:20000:0:99999:7:::\n"
                    "dave:!:20000:0:99999:7:::\n";
    writeAccountFiles(files);
    writeFile("/etc/mail", "bob=bob@example.com\nadmin=root@example.com\n");
    EXPECT_EQ(inChild([] { return UpdateUserConfInit(); }), 0);
    // admin (1024) and guest (1025) get no line; carol has no mail key;
    // dave's old fixed uid is renewed later in the walk, he is listed. The
    // accounts module's index and comment lines stay.
    const std::string list = "#$_@UID__INDEX@_$1029$\n"
                             "# record user misc, format \"user_name:user_privilege:user_mail\"\n"
                             "bob:11:bob@example.com\ncarol:11:\ndave:11:\n";
    EXPECT_EQ(readFile("/etc/zelkuser.conf"), list);
    EXPECT_EQ(modeOf("/etc/zelkuser.conf"), 0644u);
    // The accounts module sees the new list at once.
    EXPECT_EQ(inChild([] {
                  PZELKUSER u = nullptr;
                  const int r = ZELKUserGet("bob", &u) == 0 && u->privilege == 11 ? 0 : 1;
                  ZELKUserFree(u);
                  return r;
              }),
              0);
    // The list is built once: a second run (an interrupted upgrade started
    // again) leaves it as the first run and the account changes since left
    // it.
    writeFile("/etc/mail", "carol=carol@example.com\n");
    EXPECT_EQ(inChild([] { return UpdateUserConfInit(); }), 0);
    EXPECT_EQ(readFile("/etc/zelkuser.conf"), list);
}

TEST(AccountSteps, MailPackageAccountsAreAddedOnlyWhenMissing)
{
    auto files = baseAccountFiles();
    writeAccountFiles(files);
    writeFile("/etc/group", kGroupsWithoutSmmsp);
    const std::string checksBefore = AccountChecks();
    EXPECT_EQ(UpdateCreateMailDeckUsers(), 0);
    EXPECT_EQ(readFile("/etc/group"),
              "dovecot:x:143:dovecot\nmaildrop:x:126:\npostfix:x:125:postfix\n" +
                  std::string(kGroupsWithoutSmmsp));
    EXPECT_EQ(readFile("/etc/passwd"),
              "dovecot:x:143:143:Dovecot User:/nonexist:/sbin/nologin\n"
              "postfix:x:125:125:Postfix User:/nonexist:/sbin/nologin\n" +
                  files.passwd);
    EXPECT_EQ(readFile("/etc/shadow"),
              "dovecot:*:10933:0:99999:7:::\npostfix:*:10933:0:99999:7:::\n" + files.shadow);
    // The home "/nonexist" is what the accounts are meant to have.
    std::string checks = AccountChecks();
    for (const char *u : {"postfix", "dovecot"}) {
        const std::string home = std::string("user '") + u + "': directory '/nonexist' does not exist\n";
        const auto at = checks.find(home);
        if (at != std::string::npos) checks.erase(at, home.size());
    }
    EXPECT_EQ(checks, checksBefore);

    // A second run finds them all and changes nothing.
    const auto after = ylib_testing::readAccountFiles();
    const std::string group = readFile("/etc/group");
    EXPECT_EQ(UpdateCreateMailDeckUsers(), 0);
    EXPECT_EQ(readFile("/etc/group"), group);
    EXPECT_EQ(ylib_testing::readAccountFiles().passwd, after.passwd);
    EXPECT_EQ(ylib_testing::readAccountFiles().shadow, after.shadow);

    // A run stopped between a user's password line and its shadow line:
    // the next run completes the shadow file alone.
    std::string shadow = after.shadow;
    shadow.erase(0, shadow.find('\n') + 1);
    writeFile("/etc/shadow", shadow, 0640, 0, 0);
    EXPECT_EQ(UpdateCreateMailDeckUsers(), 0);
    EXPECT_EQ(ylib_testing::readAccountFiles().shadow, after.shadow);
    EXPECT_EQ(ylib_testing::readAccountFiles().passwd, after.passwd);
}

TEST(AccountSteps, PasswordFilesLoseTheirModeBitsForOthers)
{
    struct Case {
        const char *path;
        mode_t before, after;
    };
    const Case cases[] = {
        {"/etc/shadow", 0644, 0640},
        {"/usr/zelk/etc/private/smbpasswd", 0607, 0600},
    };
    for (const Case &c : cases) writeFile(c.path, "x\n", c.before);
    EXPECT_EQ(UpdateRemoveShadowWorldRead(), 0);
    for (const Case &c : cases) EXPECT_EQ(modeOf(c.path), c.after) << c.path;

    // A link at a password file's name is not followed to its target.
    writeFile("/etc/other", "x\n", 0644);
    unlink("/etc/shadow");
    ASSERT_EQ(symlink("/etc/other", "/etc/shadow"), 0);
    unlink("/usr/zelk/etc/private/smbpasswd");
    EXPECT_EQ(UpdateRemoveShadowWorldRead(), 0);
    EXPECT_EQ(modeOf("/etc/other"), 0644u);
}

TEST(AccountSteps, SambaPasswordFileDropsEntriesOfLowUids)
{
    const std::string before =
        "# Samba password file\n"
        "root:0:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:[U          ]:"
        "LCT-00000000:\n"
        "  \tnobody:99:X:X:[U ]:LCT-0:\n"
        "admin:1024:X:X:[U ]:LCT-0:\n"
        "odd:12a:X:X:[U ]:LCT-0:\n"
        "nocolon:5\n"
        "big:99999999999999999999:X:\n"
        "\n"
        "guest:1023:X:X:[U ]:LCT-0:\n";
    writeFile("/usr/zelk/etc/private/smbpasswd", before, 0640, 0, 42);
    EXPECT_EQ(UpdateSmbPasswdDropLowUid(), 0);
    EXPECT_EQ(readFile("/usr/zelk/etc/private/smbpasswd"),
              "# Samba password file\n"
              "admin:1024:X:X:[U ]:LCT-0:\n"
              "odd:12a:X:X:[U ]:LCT-0:\n"
              "nocolon:5\n"
              "big:99999999999999999999:X:\n"
              "\n");
    struct stat st {};
    ASSERT_EQ(stat("/usr/zelk/etc/private/smbpasswd", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, 42u);
    const auto left = run({"sh", "-c", "ls /usr/zelk/etc/private | grep '^smbpasswd\\.' || true"});
    EXPECT_EQ(left.out, "");

    // A file that cannot be read fails the step and stays as it was.
    unlink("/usr/zelk/etc/private/smbpasswd");
    makeDir("/usr/zelk/etc/private/smbpasswd");
    EXPECT_EQ(UpdateSmbPasswdDropLowUid(), -1);
    EXPECT_EQ(modeOf("/usr/zelk/etc/private/smbpasswd") & 0777, 0755u);
    const auto left2 = run({"sh", "-c", "ls /usr/zelk/etc/private | grep '^smbpasswd\\.' || true"});
    EXPECT_EQ(left2.out, "");
    rmdir("/usr/zelk/etc/private/smbpasswd");
    EXPECT_EQ(UpdateSmbPasswdDropLowUid(), -1);
}

TEST(AccountSteps, AdminUsersEntryLeavesALoadableSambaConfiguration)
{
    writeAccountFiles(baseAccountFiles());
    writeFile(ZELK_SMB_CONF,
              "[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n"
              "[music]\n\tpath=/volume1/music\n",
              0644);
    EXPECT_EQ(UpdateAddAdminUsersEntry(), 0);
    const auto parsed = run({"testparm", "-s", ZELK_SMB_CONF});
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    EXPECT_NE(parsed.err.find("Loaded services file OK."), std::string::npos) << parsed.err;
    EXPECT_NE(parsed.out.find("[music]"), std::string::npos) << parsed.out;
}

TEST(AccountSteps, AdministratorsGroupIsAddedWhenMissing)
{
    struct Case {
        const char *name;
        std::string extra;  // lines of /etc/group after the base ones
        std::string groupAfter, descAfter;
        const char *logLine;
    };
    const Case cases[] = {
        {"missing", "", "administrators:x:101:admin\n",
         "administrators:System default admin group\n", nullptr},
        {"another gid stays", "administrators:x:102:\n", "administrators:x:102:\n", "",
         "There is a group named administrators whose gid = 102."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeAccountFiles(baseAccountFiles());
        std::remove("/etc/zelkappprivilege.conf");
        writeFile("/etc/group", std::string(kGroupsWithoutSmmsp) + c.extra);
        writeFile("/etc/group_desc", "");
        SyslogCapture log;
        EXPECT_EQ(UpdateAddAdminGroup(), 0);
        EXPECT_EQ(readFile("/etc/group"), std::string(kGroupsWithoutSmmsp) + c.groupAfter);
        EXPECT_EQ(readFile("/etc/group_desc"), c.descAfter);
        EXPECT_EQ(readFile("/etc/zelkappprivilege.conf"), "");
        if (c.logLine != nullptr) {
            EXPECT_TRUE(log.waitFor(c.logLine));
        }
        EXPECT_TRUE(log.waitFor("updater_lib:"));
    }
}

}  // namespace
