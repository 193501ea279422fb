// The user database against the account files: a change made through the
// database and dumped gives exactly the files the system's own tools read;
// the tables follow the files (staleness, rebuilds by other processes) and
// a change that cannot complete loses no account.
#include <gtest/gtest.h>

#include <crypt.h>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/account_tests.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/fixtures/table_damage.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/sweeps/account_sweep.h"
#include "ylib_error.h"
#include "ylib_lock.h"
#include "zelk_user.h"

namespace {

using namespace ylib_testing;

// The staleness test damages this table by its path and compares its inode before and after an
// open to see whether it was rebuilt.
const char kNameTable[] = "/tmp/.db.user.name.2668";

// Only characters of the given class, n of them (no std::regex: its
// headers trip the sanitizer build's warnings).
bool allOf(const std::string &s, size_t n, const char *chars)
{
    // The length is tested as well because an empty or short string has no character outside the
    // class and would pass the search alone.
    return s.size() == n && s.find_first_not_of(chars) == std::string::npos;
}
const char kSaltChars[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A line without a colon comes back whole: find gives npos, and substr then takes everything.
std::string firstField(const std::string &line) { return line.substr(0, line.find(':')); }

// Builds a record with group 100 and leaves the home directory and shell unset, so the
// /var/services/homes/ path and /bin/csh seen in dumped lines are filled in by the library. The
// returned User owns the record.
User makeUser(const char *name, const char *password, uint32_t uid, const char *desc = nullptr)
{
    PZELKUSER u = nullptr;
    // EXPECT and not ASSERT: ASSERT returns without a value, which a function that returns a User
    // cannot do. After a failure the caller gets whatever u holds.
    EXPECT_EQ(ZELKUserAlloc(&u, name, password, uid, 100, desc, nullptr, nullptr, -1, 0, nullptr),
              0);
    return User(u);
}

// 12 is the length of "#CURRENT_UID" without its terminator. The key sits in the uid table beside
// the uid records.
int32_t currentUid(PZELKUSERDB db) { return storedInt32(db->pPWDUID, "#CURRENT_UID", 12); }

// Checks both account files twice: pwck judges their form and how they agree, then getent looks
// the user up through the C library. An empty name stops after pwck.
void expectToolsAccept(const std::string &user)
{
    const auto pwck = run({"pwck", "-qr", "/etc/passwd", "/etc/shadow"});
    EXPECT_EQ(pwck.status, 0) << pwck.out << pwck.err;
    // The output must be empty too, since a complaint printed along with a zero exit status would
    // otherwise pass.
    EXPECT_EQ(pwck.out + pwck.err, "");
    if (user.empty())
        return;
    const auto pw = run({"getent", "passwd", user});
    EXPECT_EQ(pw.status, 0);
    const auto sh = run({"getent", "shadow", user});
    EXPECT_EQ(sh.status, 0);
    bool foundPw = false;
    bool foundSh = false;
    // The user may stand anywhere in the file, so every line is tried. One counts only if getent
    // printed exactly that line plus a newline, which shows that no field was lost or altered in
    // parsing.
    for (const auto &l : linesOf(readFile("/etc/passwd")))
        foundPw = foundPw || (firstField(l) == user && pw.out == l + "\n");
    for (const auto &l : linesOf(readFile("/etc/shadow")))
        foundSh = foundSh || (firstField(l) == user && sh.out == l + "\n");
    EXPECT_TRUE(foundPw) << pw.out;
    EXPECT_TRUE(foundSh) << sh.out;
}

TEST(UserDatabase, CreatedUserDumpsToTheFiveFilesExactlyAndTheSystemToolsReadThem)
{
    const auto base = baseAccountFiles();
    writeAccountFiles(base);
    UserDb db(ZELKUserDBOpen());
    ASSERT_NE(db, nullptr);
    // A colon separates passwd fields, so the description has to be escaped in the file: ':'
    // becomes ";," and ';' becomes ";;", which turns "a:b;c" into "a;,b;;c".
    auto dave = makeUser("dave", "password", 1030, "a:b;c");
    // A null key of length 0 adds a user. Passing the key of a stored user, as later tests do,
    // modifies or renames that one.
    ASSERT_EQ(ZELKUserDBSet(db.get(), nullptr, 0, dave.get()), 0) << std::hex << YLIBCErrorGetCode();
    ASSERT_EQ(ZELKUserDBDump(db.get()), 0) << std::hex << YLIBCErrorGetCode();

    const auto now = readAccountFiles();
    EXPECT_EQ(now.passwd, base.passwd + "dave:x:1030:100:a;,b;;c:/var/services/homes/dave:/bin/csh\n");
    const auto shadowLines = linesOf(now.shadow);
    // The three base users and dave. Stopping here on a mismatch keeps the index 3 below within
    // range.
    ASSERT_EQ(shadowLines.size(), 4u);
    // "dave:" is five characters, so the hash starts at index 5 and runs to the next colon.
    const std::string hash = shadowLines[3].substr(5, shadowLines[3].find(':', 5) - 5);
    // An MD5 crypt string has 34 characters: "$1$" (3), the salt (8), '$' at index 11 and the
    // digest (22). The size is tested first, so the later indexes stay inside the string.
    EXPECT_TRUE(hash.size() == 34 && hash.substr(0, 3) == "$1$" && hash[11] == '$' &&
                allOf(hash.substr(3, 8), 8, kSaltChars) && allOf(hash.substr(12), 22, kSaltChars))
        << hash;
    // The salt is not known beforehand, so the hash cannot be compared with a fixed text. Hashing
    // the password again with the stored string as the setting must give that same string.
    EXPECT_STREQ(crypt("password", hash.c_str()), hash.c_str());
    EXPECT_EQ(now.shadow, base.shadow + "dave:" + hash + ":" + today() + ":0:99999:7:::\n");
    EXPECT_EQ(now.userConf, base.userConf + "dave:0:\n");
    const std::string smbPrefix = base.smbpasswd +
                                  "dave:1030:E5991052A854EFB93B16FA52F622F879:"
                                  "8846F7EAEE8FB117AD06BDD830B7586C:[U          ]:LCT-";
    // This has to stop the test on a mismatch: if the file were shorter than the prefix, the
    // substr after it would throw.
    ASSERT_EQ(now.smbpasswd.substr(0, smbPrefix.size()), smbPrefix);
    // The time of the change varies from run to run, so only its shape is checked: eight hex
    // digits, then ":\n", ten characters in all.
    const std::string lct = now.smbpasswd.substr(smbPrefix.size());
    EXPECT_TRUE(lct.size() == 10 && allOf(lct.substr(0, 8), 8, "0123456789ABCDEF") &&
                lct.substr(8) == ":\n")
        << lct;
    EXPECT_EQ(now.appPrivilege, "");
    expectToolsAccept("dave");
    const auto pw = run({"getent", "passwd", "dave"});
    EXPECT_EQ(pw.out, "dave:x:1030:100:a;,b;;c:/var/services/homes/dave:/bin/csh\n");

    // And the record reads back as it was given.
    PZELKUSER back = nullptr;
    // The tables are keyed by the name in upper case, while the record keeps the spelling it was
    // given. The description must come back without its escapes.
    ASSERT_EQ(ZELKUserDBGet(db.get(), "DAVE", &back), 0);
    User held(back);
    EXPECT_STREQ(back->szFullName, "a:b;c");
    EXPECT_STREQ(back->szPasswd, hash.c_str());
    char spelling[16] = {};
    // With a buffer the call also hands back the stored spelling, here "dave" for the key "DAVE".
    // Other tests pass null and 0 to ask only whether the user exists.
    EXPECT_EQ(ZELKUserDBCheckExists(db.get(), "DAVE", 4, spelling, sizeof spelling), 1);
    EXPECT_STREQ(spelling, "dave");
}

TEST(UserDatabase, UsersSharingAUidBothSurviveAModifyAndARename)
{
    // The uid table is keyed by the uid, so carl and dave meet on one key for 1030. Changing or
    // renaming carl must not take dave's entry with it.
    auto files = baseAccountFiles();
    files.passwd += "carl:x:1030:100:Carl:/var/services/homes/carl:/bin/sh\n"
                    "dave:x:1030:100:Dave:/var/services/homes/dave:/bin/sh\n";
    files.shadow += "carl:$1$abcdefgh$l/LAqC8oJERu7Cmx6trtY/:20000:0:99999:7:::\n"
                    "dave:$1$abcdefgh$l/LAqC8oJERu7Cmx6trtY/:20000:0:99999:7:::\n";
    files.userConf += "carl:0:\ndave:0:\n";
    files.smbpasswd += "carl:1030:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:"
                       "[U          ]:LCT-5F5E1000:\n"
                       "dave:1030:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:"
                       "[U          ]:LCT-5F5E1000:\n";
    writeAccountFiles(files);
    UserDb db(ZELKUserDBOpen());
    ASSERT_NE(db, nullptr);

    // The first step keeps the name and the second changes it. Both start from the key CARL, which
    // still exists after the first step, so their order matters.
    struct Step {
        const char *oldKey;
        const char *newName;
    } steps[] = {{"CARL", "carl"}, {"CARL", "carla"}};
    for (const auto &step : steps) {
        PZELKUSER old = nullptr;
        ASSERT_EQ(ZELKUserDBGet(db.get(), step.oldKey, &old), 0);
        User held(old);
        // Handing back the stored hash as the password leaves it as it is; a different text would
        // be taken as a new password and hashed.
        auto changed = makeUser(step.newName, old->szPasswd, 1030, "changed");
        ASSERT_EQ(ZELKUserDBSet(db.get(), step.oldKey, std::strlen(step.oldKey), changed.get()), 0)
            << step.newName << std::hex << YLIBCErrorGetCode();
        ASSERT_EQ(ZELKUserDBDump(db.get()), 0);
        const auto now = readAccountFiles();
        // The same users in the same order in all four files.
        std::vector<std::string> order;
        for (const auto &l : linesOf(now.passwd))
            order.push_back(firstField(l));
        // Three base users plus carl and dave: neither step may add or drop a user.
        EXPECT_EQ(order.size(), 5u) << now.passwd;
        EXPECT_NE(std::find(order.begin(), order.end(), "dave"), order.end()) << now.passwd;
        EXPECT_NE(std::find(order.begin(), order.end(), step.newName), order.end());
        std::vector<std::string> inShadow, inSmb, inMisc;
        for (const auto &l : linesOf(now.shadow))
            inShadow.push_back(firstField(l));
        for (const auto &l : linesOf(now.smbpasswd))
            inSmb.push_back(firstField(l));
        // Lines that begin with '#', such as the uid index, name no user and are left out.
        for (const auto &l : linesOf(now.userConf))
            if (l[0] != '#')
                inMisc.push_back(firstField(l));
        EXPECT_EQ(inShadow, order);
        std::vector<std::string> withMisc, withSmb;
        // Of the five users only admin, dave and the changed one have lines in the Samba and user
        // configuration files. Filtering the passwd order down to them gives the order those files
        // must show.
        for (const auto &n : order) {
            if (n == "admin" || n == "dave" || n == step.newName)
                withMisc.push_back(n), withSmb.push_back(n);
        }
        EXPECT_EQ(inMisc, withMisc);
        EXPECT_EQ(inSmb, withSmb);
        expectToolsAccept("dave");
    }
    // After the rename the old key must be gone, or the user would exist under both names.
    EXPECT_EQ(ZELKUserDBCheckExists(db.get(), "CARL", 4, nullptr, 0), 0);
}

struct ShadowModeCase {
    const char *name;
    int oldMode;  // -1: no old file
    gid_t oldGroup;
    mode_t wantMode;
    gid_t wantGroup;
};

TEST(AccountFileDump, PasswordFilesKeepTheirGroupAndNeverBecomeReadableByOthers)
{
    // Only the rights of others are taken away: 0644 with group 42 becomes 0640 and the group
    // stays. Without an old file there is nothing to carry over, and the result is 0600 with group
    // 0.
    const ShadowModeCase cases[] = {
        {"0640 stays", 0640, 42, 0640, 42},
        {"0644 loses others", 0644, 42, 0640, 42},
        {"none is private", -1, 0, 0600, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Tables left by the previous case would otherwise be there for this open; without them it
        // has to build from the files just written.
        system("rm -f /tmp/.db.user.*");
        writeAccountFiles(baseAccountFiles());
        UserDb db(ZELKUserDBOpen());
        ASSERT_NE(db, nullptr);
        // The file is changed or removed only after the open, when the tables already hold its
        // contents. So the dump can still write the full shadow file where the old one is gone.
        if (c.oldMode < 0) {
            unlink("/etc/shadow");
        } else {
            chmod("/etc/shadow", static_cast<mode_t>(c.oldMode));
            chown("/etc/shadow", 0, c.oldGroup);
        }
        ASSERT_EQ(ZELKUserDBDump(db.get()), 0);
        struct stat st {};
        ASSERT_EQ(stat("/etc/shadow", &st), 0);
        // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky
        // bits.
        EXPECT_EQ(st.st_mode & 07777, c.wantMode);
        EXPECT_EQ(st.st_gid, c.wantGroup);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(readFile("/etc/shadow"), baseAccountFiles().shadow);
    }
}

TEST(AccountFileDump, APlantedLinkAtATemporaryNameIsNeverFollowed)
{
    writeAccountFiles(baseAccountFiles());
    writeFile("/root/victim", "keep me\n", 0644);
    // The dump writes the new shadow file under this name before putting it in place. Opening it
    // through the link would overwrite the victim.
    ASSERT_EQ(symlink("/root/victim", "/etc/shadow.tmp"), 0);
    UserDb db(ZELKUserDBOpen());
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(ZELKUserDBDump(db.get()), 0);
    EXPECT_EQ(readFile("/root/victim"), "keep me\n");
    EXPECT_EQ(readFile("/etc/shadow"), baseAccountFiles().shadow);
    struct stat st {};
    // lstat looks at the name itself and not at what a link points to, so a link left behind would
    // be noticed.
    EXPECT_NE(lstat("/etc/shadow.tmp", &st), 0);
}

TEST(AccountFileDump, ADumpWithoutTheCurrentUidWritesNothingAndMarksTheTablesForRebuild)
{
    writeAccountFiles(baseAccountFiles());
    UserDb db(ZELKUserDBOpen());
    ASSERT_NE(db, nullptr);
    auto dave = makeUser("dave", "password", 1030);
    ASSERT_EQ(ZELKUserDBSet(db.get(), nullptr, 0, dave.get()), 0);
    // The dump needs this record for the uid index, so removing it makes the dump fail while the
    // tables already hold dave and the files do not.
    ASSERT_EQ(YLIBCBdbDelete(db->pPWDUID, "#CURRENT_UID", 12), 0);
    EXPECT_EQ(ZELKUserDBDump(db.get()), -1);
    const auto now = readAccountFiles();
    const auto base = baseAccountFiles();
    EXPECT_EQ(now.passwd, base.passwd);
    EXPECT_EQ(now.shadow, base.shadow);
    EXPECT_EQ(now.userConf, base.userConf);
    EXPECT_EQ(now.smbpasswd, base.smbpasswd);
    EXPECT_TRUE(noDumpTemporaries());
    db.reset();
    // The next open goes back to the files: dave was never written.
    UserDb again(ZELKUserDBOpen());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ZELKUserDBCheckExists(again.get(), "DAVE", 4, nullptr, 0), 0);
    // The base users alone would give 1025, as the build test shows, so 1029 comes from the base
    // user configuration. It also shows that dave's 1030 did not outlast the rebuild.
    EXPECT_EQ(currentUid(again.get()), 1029);
}

TEST(AccountFileDump, AFullDiskFailsWithNoSpaceAndKeepsEveryOldFile)
{
    const auto base = baseAccountFiles();
    writeAccountFiles(base);
    UserDb db(ZELKUserDBOpen());
    ASSERT_NE(db, nullptr);
    // The long description makes the new passwd file more than 6000 bytes longer than the old one,
    // too much for a volume with no room left.
    auto dave = makeUser("dave", "password", 1030, std::string(6000, 'd').c_str());
    // The tables are in /tmp, outside the small volume, so only the dump meets the full disk.
    ASSERT_EQ(ZELKUserDBSet(db.get(), nullptr, 0, dave.get()), 0);

    Volume etc("/etc", 64 * 1024);
    // The new volume hides the files that were in /etc, so they are written again before the
    // remaining space is used up.
    writeAccountFiles(base);
    fillVolumeOf("/etc");
    EXPECT_EQ(ZELKUserDBDump(db.get()), -1);
    // The code is checked as well, since a dump that failed for some other reason would also
    // return -1.
    EXPECT_EQ(YLIBCErrorGetCode(), 0x2900);
    const auto now = readAccountFiles();
    EXPECT_EQ(now.passwd, base.passwd);
    EXPECT_EQ(now.shadow, base.shadow);
    EXPECT_EQ(now.userConf, base.userConf);
    EXPECT_EQ(now.smbpasswd, base.smbpasswd);
    EXPECT_EQ(now.appPrivilege, base.appPrivilege);
    EXPECT_TRUE(noDumpTemporaries());
}

TEST(AccountFileDump, AKilledDumpLeavesEachFileOldOrNewAndNoReadableSecret)
{
    writeAccountFiles(baseAccountFiles());
    {
        // Puts dave into the files first, so that every round starts and ends with the same number
        // of lines. The scope closes this handle before the first changer starts.
        UserDb db(ZELKUserDBOpen());
        ASSERT_NE(db, nullptr);
        auto dave = makeUser("dave", "password", 1030, "A");
        ASSERT_EQ(ZELKUserDBSet(db.get(), nullptr, 0, dave.get()), 0);
        ASSERT_EQ(ZELKUserDBDump(db.get()), 0);
    }
    // Seeding with the time moves the kills to other moments in each run.
    srand(static_cast<unsigned>(time(nullptr)));
    for (int round = 0; round < 40; ++round) {
        Child changer([] {
            // Rewrites the files without end, turning the description from A to B and back. It
            // leaves the loop only on an error, with 3 for a failed open or lookup and 4 for a
            // failed change or dump.
            for (int i = 0;; ++i) {
                PZELKUSERDB db = ZELKUserDBOpen();
                PZELKUSER old = nullptr;
                if (db == nullptr || ZELKUserDBGet(db, "DAVE", &old) != 0)
                    return 3;
                auto dave = makeUser("dave", old->szPasswd, 1030, i % 2 ? "A" : "B");
                ZELKUserFree(old);
                if (ZELKUserDBSet(db, "DAVE", 4, dave.get()) != 0 || ZELKUserDBDump(db) != 0)
                    return 4;
                ZELKUserDBClose(db);
            }
        });
        // Waits between 1 and about 31 milliseconds, so the kill can fall at many different points
        // of the open, change and dump.
        usleep(static_cast<useconds_t>(1000 + rand() % 30000));
        const int end = changer.stop(SIGKILL);
        // A killed child gives 128 + 9 = 137. A 3 or 4 means the changer failed by itself, and the
        // round would prove nothing about a kill.
        ASSERT_EQ(end, 128 + SIGKILL) << "the changer stopped by itself: " << end;
        // These two temporaries hold password hashes. One may be left behind by the kill, but then
        // without any permission for others.
        for (const char *p : {"/etc/shadow.tmp", "/usr/zelk/etc/private/smbpasswd.tmp"}) {
            struct stat st {};
            if (lstat(p, &st) == 0) {
                EXPECT_EQ(st.st_mode & 0007, 0u) << p;
            }
        }
        // Some files may be new and others still old. Since A and B differ only in the
        // description, the line counts are the same either way, and a cut file would show as a
        // wrong count or a broken line.
        const auto now = readAccountFiles();
        const auto pw = linesOf(now.passwd);
        ASSERT_EQ(pw.size(), 4u) << now.passwd;
        EXPECT_TRUE(pw[3] == "dave:x:1030:100:A:/var/services/homes/dave:/bin/csh" ||
                    pw[3] == "dave:x:1030:100:B:/var/services/homes/dave:/bin/csh")
            << pw[3];
        EXPECT_EQ(linesOf(now.shadow).size(), 4u);
        EXPECT_EQ(linesOf(now.smbpasswd).size(), 2u);
        EXPECT_EQ(linesOf(now.userConf).size(), 4u);
        const auto pwck = run({"pwck", "-qr", "/etc/passwd", "/etc/shadow"});
        EXPECT_EQ(pwck.status, 0) << pwck.out << pwck.err;
    }
}

// What a dump killed while writing leaves: every temporary file, each cut
// short, with the mode the dump gives it.
void leaveStoppedDumpsFiles()
{
    writeFile("/etc/zelkappprivilege.tmp", "", 0644);
    // Cut inside the first record: renamed into place, this would leave a passwd file without a
    // single whole account.
    writeFile("/etc/passwd.tmp", "root:x:0:0:ro", 0644);
    writeFile("/etc/shadow.tmp", "root:!:2", 0600);
    writeFile("/etc/zelkuser.conf.tmp", "#$_@UID__IN", 0644);
    writeFile("/usr/zelk/etc/private/smbpasswd.tmp", "", 0600);
}

// change is the action that gets killed and retry is what runs after it. Both return 0 for
// success.
struct LeftoverCase {
    const char *name;
    std::function<int()> change;
    std::function<int()> retry;  // empty: the change again
};

int openUserDb()
{
    PZELKUSERDB db = ZELKUserDBOpen();
    ZELKUserDBClose(db);
    return db != nullptr ? 0 : 1;
}

// A killed dump's files are cleared by the next dump and by a failed
// dump's clean-up: killed between two of those removals, nothing of them
// is ever taken for a whole file of a dump stopped among its renames.
TEST(AccountFileDump, AStoppedDumpsFilesAreNeverRenamedIntoPlaceWhateverKillsTheirClearing)
{
    const LeftoverCase cases[] = {
        {"the next dump",
         [] {
             PZELKUSERDB db = ZELKUserDBOpen();
             if (db == nullptr)
                 return 2;
             auto dave = makeUser("dave", "password", 1030, "Dave");
             // r is 1 on success, the reverse of an exit status, so the return below turns it
             // round.
             const int r = ZELKUserDBSet(db, nullptr, 0, dave.get()) == 0 && ZELKUserDBDump(db) == 0;
             ZELKUserDBClose(db);
             return r ? 0 : 1;
         },
         {}},
        // Nobody runs a failed dump's clean-up again: the next open comes.
        {"the clean-up", [] { return USERIRemoveTempFiles() == 0 ? 0 : 1; }, openUserDb},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The temporaries go too, so each case meets only the leftovers planted for it.
        system("rm -rf /tmp/.db.user.* /etc/*.tmp /usr/zelk/etc/private/*.tmp");
        writeAccountFiles(baseAccountFiles());
        leaveStoppedDumpsFiles();
        const auto r = ylib_testing::runClearing(c.change, c.retry);
        EXPECT_EQ(r.differences, "");
        // Without this a sweep that found no point to kill at would pass, because it would also
        // report no differences.
        EXPECT_GT(r.points, 0u);
    }
}

// ---- Staleness: each open runs in a process of its own ----

struct StaleCase {
    const char *name;
    std::function<void()> change;
    // Whether the second open must put a new table in place of the old one.
    bool rebuilds;
};

TEST(UserDatabaseStaleness, AnOpenRebuildsExactlyWhenASourceOrATableSaysSo)
{
    // A touch of passwd, shadow or the privilege file forces a rebuild, while one of smbpasswd
    // does not. The "nothing" case guards against an open that rebuilds every time.
    const StaleCase cases[] = {
        {"shadow touched", [] { utime("/etc/shadow", nullptr); }, true},
        {"passwd touched", [] { utime("/etc/passwd", nullptr); }, true},
        {"privileges touched", [] { utime("/etc/zelkappprivilege.conf", nullptr); }, true},
        {"smbpasswd touched", [] { utime("/usr/zelk/etc/private/smbpasswd", nullptr); }, false},
        {"nothing", [] {}, false},
        {"name table cut to 100 bytes", [] { truncate(kNameTable, 100); }, true},
        {"name table owned by uid 1000", [] { chown(kNameTable, 1000, 1000); }, true},
        {"name table with a page link past its end",
         [] { ylib_testing::damageTable(kNameTable, ylib_testing::TableDamage::LinkPastEnd); }, true},
        {"name table with a wrong page size",
         [] { ylib_testing::damageTable(kNameTable, ylib_testing::TableDamage::WrongPageSize); },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        system("rm -f /tmp/.db.user.*");
        writeAccountFiles(baseAccountFiles());
        // Sources dated in the past, so that a touch changes their time.
        for (const char *p : {"/etc/passwd", "/etc/shadow", "/etc/zelkuser.conf",
                              "/usr/zelk/etc/private/smbpasswd", "/etc/zelkappprivilege.conf"}) {
            struct utimbuf old {1000000000, 1000000000};
            utime(p, &old);
        }
        ASSERT_EQ(inChild([] { return ZELKUserDBOpen() != nullptr ? 0 : 1; }), 0);
        // A fresh table is never too small to be trusted.
        for (const char *suffix : {".name.2668", ".uid.2668", ".smb.2668", ".misc.2668",
                                   ".shadow.2668", ".appprivilege.2668"}) {
            struct stat st {};
            ASSERT_EQ(stat((std::string("/tmp/.db.user") + suffix).c_str(), &st), 0);
            EXPECT_GE(st.st_size, 8192) << suffix;
        }
        // A rebuild makes its tables under temporary names and moves them into place, so the name
        // table gets another inode. A table that was kept has the same one.
        const ino_t before = inodeOf(kNameTable);
        c.change();
        // Besides the rebuild itself, the open must end with a usable database: 1 means it failed,
        // 2 that admin was not found.
        ASSERT_EQ(inChild([] {
                      PZELKUSERDB db = ZELKUserDBOpen();
                      if (db == nullptr)
                          return 1;
                      const int found = ZELKUserDBCheckExists(db, "ADMIN", 5, nullptr, 0);
                      ZELKUserDBClose(db);
                      return found == 1 ? 0 : 2;
                  }),
                  0);
        // Compares in both directions, so a needless rebuild fails the case just as a missed one
        // does.
        EXPECT_EQ(inodeOf(kNameTable) != before, c.rebuilds);
    }
}

TEST(UserDatabaseStaleness, TablesPlantedAtThisProcesssTemporaryNamesAreNeverUsed)
{
    writeAccountFiles(baseAccountFiles());
    writeFile("/root/victim", "keep me\n", 0644);
    const int status = inChild([] {
        // The temporary names contain the process id, so they have to be built in the child, the
        // process that opens the database.
        const std::string base = "/tmp/.db.user.tmp." + std::to_string(getpid());
        // One planted link, one planted table holding a forged user.
        if (symlink("/root/victim", (base + ".shadow.2668").c_str()) != 0)
            return 10;
        // A table that opens normally and gives "evil" uid 0. If the build went on from it instead
        // of starting afresh, the forged user would end up in the finished tables.
        PYLIBBDB forged = YLIBCBdbOpen((base + ".name.2668").c_str(), O_RDWR | O_CREAT, 0);
        if (forged == nullptr)
            return 11;
        YLIBCBdbSet(forged, "EVIL", 5, "evil:x:0:0::/:/bin/sh", 22);
        YLIBCBdbClose(forged);
        PZELKUSERDB db = ZELKUserDBOpen();
        if (db == nullptr)
            return 12;
        const int evil = ZELKUserDBCheckExists(db, "EVIL", 4, nullptr, 0);
        const int admin = ZELKUserDBCheckExists(db, "ADMIN", 5, nullptr, 0);
        ZELKUserDBClose(db);
        // admin must be found as well; an empty database would also be free of the forged user.
        return evil == 0 && admin == 1 ? 0 : 13;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile("/root/victim"), "keep me\n");
    struct stat st {};
    // The finished shadow table must be a file of its own, root's and 0600, and not the planted
    // link, whose target has mode 0644.
    ASSERT_EQ(stat("/tmp/.db.user.shadow.2668", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
}

TEST(UserDatabaseStaleness, WithoutThePrivilegeFileEveryOpenFailsAndSaysWhy)
{
    writeAccountFiles(baseAccountFiles());
    unlink("/etc/zelkappprivilege.conf");
    // Set up before the open, so that the message logged during it is caught.
    SyslogCapture log;
    EXPECT_EQ(ZELKUserDBOpen(), nullptr);
    EXPECT_TRUE(logLineHas(log, {"user db is still not ready after rebuild"}));
    // The second open must fail too: the first may not leave tables that would now pass for a
    // complete database.
    EXPECT_EQ(ZELKUserDBOpen(), nullptr);
    // A failed build leaves no temporary table behind.
    EXPECT_EQ(run({"sh", "-c", "ls /tmp/.db.user.tmp.* 2>/dev/null"}).out, "");
}

TEST(UserDatabaseStaleness, AHolderOfReplacedTablesReadsTheNewDataAtItsNextOpen)
{
    writeAccountFiles(baseAccountFiles());
    UserDb holder(ZELKUserDBOpen());
    ASSERT_NE(holder, nullptr);
    // Another process adds erin to the files and opens: it rebuilds.
    auto files = baseAccountFiles();
    files.passwd += "erin:x:1031:100:Erin:/var/services/homes/erin:/bin/sh\n";
    files.shadow += "erin:!:20000:0:99999:7:::\n";
    // A time in 2033, later than the tables, makes passwd look changed. It is set after
    // writeAccountFiles, which would otherwise give the file the current time.
    struct utimbuf later {2000000000, 2000000000};
    writeAccountFiles(files);
    utime("/etc/passwd", &later);
    ASSERT_EQ(inChild([] {
                  PZELKUSERDB db = ZELKUserDBOpen();
                  const int found = db ? ZELKUserDBCheckExists(db, "ERIN", 4, nullptr, 0) : -1;
                  ZELKUserDBClose(db);
                  return found == 1 ? 0 : 1;
              }),
              0);
    // The call gets the address of the handle and may put another one in its place. The holder
    // therefore gives up ownership first and takes back whatever handle comes out; otherwise it
    // could close one that is already gone.
    PZELKUSERDB h = holder.release();
    EXPECT_EQ(ZELKUserDBCheckAndRebuild(&h), 1);
    holder.reset(h);
    EXPECT_EQ(ZELKUserDBCheckExists(holder.get(), "ERIN", 4, nullptr, 0), 1);
    UserDb fresh(ZELKUserDBOpen());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(ZELKUserDBCheckExists(fresh.get(), "ERIN", 4, nullptr, 0), 1);
}

// ---- Build ----

TEST(UserDatabaseBuild, TheIndexLineOrTheHighestUidGivesTheCurrentUid)
{
    // 1100 is taken from the index line. 6000 is not accepted, so the highest uid counts, guest's
    // 1025, as it does when there is no index line. "12x" is no number and is passed over for the
    // next line, which gives 1200.
    const struct {
        const char *indexLine;
        int32_t want;
    } cases[] = {{"#$_@UID__INDEX@_$1100$\n", 1100},
                 {"#$_@UID__INDEX@_$6000$\n", 1025},
                 {"", 1025},
                 {"#$_@UID__INDEX@_$12x$\n#$_@UID__INDEX@_$1200$\n", 1200}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.indexLine);
        system("rm -f /tmp/.db.user.*");
        auto files = baseAccountFiles();
        files.userConf = std::string(c.indexLine) + "admin:0:\n";
        writeAccountFiles(files);
        UserDb db(ZELKUserDBOpen());
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(currentUid(db.get()), c.want);
    }
}

TEST(UserDatabaseBuild, AUidThatIsNoNumberFailsTheBuild)
{
    auto files = baseAccountFiles();
    files.passwd += "bad:x:abc:100::/:/bin/sh\n";
    writeAccountFiles(files);
    PZELKUSERDB db = nullptr;
    // Opens tables under a prefix of the test's own, so the passwd build can be run alone and its
    // error code read directly.
    ASSERT_EQ(USERIDBTablesOpen(&db, "/tmp/.db.user.test"), 1);
    UserDb held(db);
    EXPECT_EQ(UserDBPasswdBuild(db->pPWDName, db->pPWDUID), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x4000);
    EXPECT_EQ(ZELKUserDBOpen(), nullptr);
}

TEST(UserDatabaseBuild, DomainListsAddRemoteUsersButNeverReplaceALocalOne)
{
    writeAccountFiles(baseAccountFiles());
    // Domain users are expected here with domain security set in smb.conf and Samba switched on in
    // the system settings.
    writeFile("/usr/zelk/etc/smb.conf", "[global]\nsecurity = domain\nworkgroup = CORP\n");
    writeFile("/etc/zelkinfo.conf", std::string(kSystemSettings) + "runsamba=yes\n");
    // admin clashes with a local user and must be skipped with a log line, CORP\carl is added, and
    // the line without a colon must not stop the build.
    writeFile("/usr/zelk/etc/private/domain_user", "admin:1\nCORP\\carl:2\nnocolon\n");
    SyslogCapture log;
    UserDb db(ZELKUserDBOpen());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(storedText(db->pPWDName, "ADMIN"),
              "admin:x:1024:100:System default user:/share/homes/admin:/bin/sh");
    EXPECT_EQ(storedText(db->pPWDName, "CORP\\CARL"), "CORP\\carl:x:-1:-1:::");
    PZELKUSER carl = nullptr;
    ASSERT_EQ(ZELKUserDBGet(db.get(), "CORP\\CARL", &carl), 0);
    User held(carl);
    // The -1 in the record's uid field reads back as the largest unsigned 32-bit value.
    EXPECT_EQ(carl->uid, 0xFFFFFFFFu);
    EXPECT_EQ(carl->type, 2);
    EXPECT_EQ(carl->expire, -1);
    EXPECT_STREQ(carl->szPasswd, "");
    EXPECT_TRUE(logLineHas(log, {"[admin]", "skipped"}));
    // Remote users never reach the account files.
    ASSERT_EQ(ZELKUserDBDump(db.get()), 0);
    EXPECT_EQ(readFile("/etc/passwd"), baseAccountFiles().passwd);
}

TEST(UserDatabaseBuild, AMissingDomainListIsReportedToTheEventLogAndTheBuildGoesOn)
{
    writeAccountFiles(baseAccountFiles());
    // The settings ask for a domain list but none is written, so the build has to report that and
    // still give a database.
    writeFile("/usr/zelk/etc/smb.conf", "[global]\nsecurity = ads\nrealm = CORP.EXAMPLE\n");
    writeFile("/etc/zelkinfo.conf", std::string(kSystemSettings) + "runsamba=yes\n");
    auto tool = installEventLogTool();
    UserDb db(ZELKUserDBOpen());
    ASSERT_NE(db, nullptr);
    const auto calls = tool.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"sys", "err", "0x1180050A"}));
}

TEST(UserDatabaseSet, AFailedHashChangesNothing)
{
    // erin's shadow field is "!", which holds no salt. A new password is hashed with the salt of
    // the stored hash, so hashing "newpass" for her must fail.
    auto files = baseAccountFiles();
    files.passwd += "erin:x:1031:100:Erin:/var/services/homes/erin:/bin/sh\n";
    files.shadow += "erin:!:20000:0:99999:7:::\n";
    files.userConf += "erin:0:\n";
    writeAccountFiles(files);
    UserDb db(ZELKUserDBOpen());
    ASSERT_NE(db, nullptr);
    auto erin = makeUser("erin", "newpass", 1031, "Erin");
    EXPECT_EQ(ZELKUserDBSet(db.get(), "ERIN", 4, erin.get()), -1);
    EXPECT_EQ(storedText(db->pPWDName, "ERIN"), "erin:x:1031:100:Erin:/var/services/homes/erin:/bin/sh");
    EXPECT_EQ(storedText(db->pPWDShadow, "ERIN"), "erin:!:20000:0:99999:7:::");
    // The uid table's key is the uid padded with zeros to 16 digits, and its value is the key of
    // the user in the other tables.
    EXPECT_EQ(storedText(db->pPWDUID, "0000000000001031"), "ERIN");
    ASSERT_EQ(ZELKUserDBDump(db.get()), 0);
    const auto now = readAccountFiles();
    EXPECT_EQ(now.passwd, files.passwd);
    EXPECT_EQ(now.shadow, files.shadow);
}

TEST(UserDatabaseSet, PasswordsAndSambaHashesFollowWhatTheCallerHandsBack)
{
    // The filler that stands in both hash fields of a Samba line when no hash is known, as for
    // cleo below.
    const std::string xs(32, 'X');
    auto files = baseAccountFiles();
    // bob has a Samba line, cleo none.
    files.passwd += "bob:x:1031:100::/home/bob:/bin/sh\ncleo:x:1032:100::/home/cleo:/bin/sh\n";
    files.shadow += "bob:$1$saltsalt$ffAIrqK5SvyH3j0Y2Yu/S/:20000:0:99999:7:::\n"
                    "cleo:$1$saltsalt$ffAIrqK5SvyH3j0Y2Yu/S/:20000:0:99999:7:::\n";
    files.smbpasswd += "bob:1031:11111111111111111111111111111111:22222222222222222222222222222222:"
                       "[U          ]:LCT-5F5E1000:\n";
    writeAccountFiles(files);
    UserDb db(ZELKUserDBOpen());
    ASSERT_NE(db, nullptr);
    const std::string stored = "$1$saltsalt$ffAIrqK5SvyH3j0Y2Yu/S/";

    // All cases work on the same database, so the order counts: bob's new password comes last
    // because it replaces the stored hash and Samba values that his first case expects to find.
    const struct {
        const char *key;
        const char *name;
        const char *password;
        const char *wantLm;
        const char *wantNt;
        bool hashKept;
    } cases[] = {
        {"BOB", "bob", stored.c_str(), "11111111111111111111111111111111",
         "22222222222222222222222222222222", true},
        {"CLEO", "cleo", stored.c_str(), xs.c_str(), xs.c_str(), true},
        {"BOB", "bob", "password", "E5991052A854EFB93B16FA52F622F879",
         "8846F7EAEE8FB117AD06BDD830B7586C", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.password);
        auto u = makeUser(c.name, c.password, c.key[0] == 'B' ? 1031 : 1032);
        ASSERT_EQ(ZELKUserDBSet(db.get(), c.key, std::strlen(c.key), u.get()), 0);
        const auto shadow = storedText(db->pPWDShadow, c.key);
        // The hash is the second shadow field. A new one is as long as the stored one, since the
        // scheme and the salt length stay the same.
        const std::string hash = shadow.substr(shadow.find(':') + 1, stored.size());
        if (c.hashKept) {
            EXPECT_EQ(hash, stored);
        } else {
            EXPECT_NE(hash, stored);
            EXPECT_EQ(hash.substr(0, 12), stored.substr(0, 12));  // the salt stays
            EXPECT_STREQ(crypt(c.password, hash.c_str()), hash.c_str());
        }
        const auto smb = storedText(db->pPWDSMB, c.key);
        // The colons around and between the hashes make sure that both are whole fields, next to
        // each other and in this order.
        EXPECT_NE(smb.find(std::string(":") + c.wantLm + ":" + c.wantNt + ":"), std::string::npos)
            << smb;
    }
}

TEST(UserDatabaseSet, ProtectedUsersKeepTheirNameAndUidRecord)
{
    auto files = baseAccountFiles();
    // A user with a uid below admin's 1024 who can still be deleted, as the SYS case shows.
    files.passwd += "sys:x:1022:100::/:/bin/sh\n";
    files.shadow += "sys:!:20000:0:99999:7:::\n";
    writeAccountFiles(files);
    UserDb db(ZELKUserDBOpen());
    ASSERT_NE(db, nullptr);
    PZELKUSER admin = nullptr;
    ASSERT_EQ(ZELKUserDBGet(db.get(), "ADMIN", &admin), 0);
    User held(admin);
    // "Admin" differs from "admin" only in case. That is not a rename, so the change goes through,
    // while "boss" is refused.
    auto same = makeUser("Admin", admin->szPasswd, 1024, "new description");
    EXPECT_EQ(ZELKUserDBSet(db.get(), "ADMIN", 5, same.get()), 0);
    EXPECT_EQ(storedText(db->pPWDUID, "0000000000001024"), "ADMIN");
    auto renamed = makeUser("boss", admin->szPasswd, 1024);
    EXPECT_EQ(ZELKUserDBSet(db.get(), "ADMIN", 5, renamed.get()), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0xB800);
    EXPECT_EQ(ZELKUserDBCheckExists(db.get(), "ADMIN", 5, nullptr, 0), 1);

    const struct {
        const char *key;
        int result;
    } deletes[] = {{"ADMIN", -1}, {"GUEST", -1}, {"SYS", 0}, {"NOBODYHERE", -1}};
    // admin and guest are protected, so deleting them fails; an unknown name fails as well.
    for (const auto &d : deletes) {
        SCOPED_TRACE(d.key);
        EXPECT_EQ(ZELKUserDBDelete(db.get(), d.key), d.result);
    }
    // A rename onto another user's name is refused.
    auto guestName = makeUser("guest", "x", 1030);
    auto dave = makeUser("dave", "password", 1030);
    ASSERT_EQ(ZELKUserDBSet(db.get(), nullptr, 0, dave.get()), 0);
    EXPECT_EQ(ZELKUserDBSet(db.get(), "DAVE", 4, guestName.get()), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1C00);
    // Adding a name that already exists is refused with the same code as a rename onto one.
    EXPECT_EQ(ZELKUserDBSet(db.get(), nullptr, 0, dave.get()), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1C00);
    EXPECT_EQ(storedText(db->pPWDName, "GUEST"), "guest:x:1025:100:Guest:/tmp:/bin/sh");
}

TEST(UserDatabaseSet, AStoredSambaLineOfSixFieldsRefusesEveryModify)
{
    auto files = baseAccountFiles();
    files.passwd += "bob:x:1031:100::/home/bob:/bin/sh\n";
    files.shadow += "bob:!:20000:0:99999:7:::\n";
    // Ending without the usual last colon, this line has six fields: name, uid, two hashes, flags
    // and time. A normal line has a seventh, empty one.
    files.smbpasswd += "bob:1031:AA:BB:[U          ]:LCT-5F5E1000\n";
    writeAccountFiles(files);
    UserDb db(ZELKUserDBOpen());
    ASSERT_NE(db, nullptr);
    // "!" is the stored password, so nothing has to be hashed and the refusal comes from the Samba
    // line alone.
    auto bob = makeUser("bob", "!", 1031);
    EXPECT_EQ(ZELKUserDBSet(db.get(), "BOB", 3, bob.get()), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x4000);
}

}  // namespace
