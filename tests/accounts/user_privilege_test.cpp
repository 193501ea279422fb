// Application privileges: the lists stored per user, their defaults, and
// the privilege file written with the other account files.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/support/compare/list_items.h"
#include "testing/support/compare/log_lines.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/sweeps/account_sweep.h"
#include "testing/support/sweeps/fault_sweep.h"
#include "ylib_error.h"
#include "ylib_lock.h"
#include "zelk_user.h"

namespace {

using namespace ylib_testing;
using Ids = std::vector<std::string>;

// Builds a list in the order given, with empty and unsorted ids left as they are, so that any
// tidying seen later is the work of the code under test. The caller frees the list.
PYLIBSZLIST makeList(const Ids &ids)
{
    PYLIBSZLIST l = YLIBCSzListAlloc(512);
    for (const auto &id : ids)
        YLIBCSzListPush(&l, id.c_str());
    return l;
}

// Adds the given users to the base accounts, each in passwd and shadow alike, and writes the files
// anew, which drops users added by an earlier call.
void addUsers(const std::vector<std::pair<std::string, int>> &users)
{
    auto files = baseAccountFiles();
    for (const auto &[name, uid] : users) {
        files.passwd += name + ":x:" + std::to_string(uid) + ":100::/home/" + name + ":/bin/sh\n";
        files.shadow += name + ":!:20000:0:99999:7:::\n";
    }
    writeAccountFiles(files);
}

TEST(AppPrivileges, FlagBitsAndTheDefaultListNameTheKnownIds)
{
    // 0x3F sets six bits but names five ids, because 0x2 stands for none, as its own case shows.
    // 0x21 is 0x20 and 0x1, which together give the FTP and WebDav ids.
    const struct {
        int flags;
        Ids ids;
    } cases[] = {
        {0x3F, {"ZELK.FTP", "ZELK.QVB.AudioDeck.Application", "ZELK.QVB.DownloadDeck.Application",
                "ZELK.QVB.SurveillanceDeck", "ZELK.WebDav"}},
        {0x2, {}},
        {0x21, {"ZELK.FTP", "ZELK.WebDav"}},
    };
    for (const auto &c : cases) {
        PYLIBSZLIST l = ZELKUserAppPrivilegeListInit(c.flags);
        // Flags that name no id still give a list, an empty one; null would mean failure.
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(listItems(l), c.ids) << c.flags;
        YLIBCSzListFree(l);
    }
    addUsers({{"bob", 1030}});
    // No list was stored for bob, so he gets the default one. It is not the full flag list: it
    // holds the FileDeck3 and Rsync ids, which no flag names.
    PYLIBSZLIST def = ZELKUserPrivilegeGet("bob");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(listItems(def), (Ids{"ZELK.FTP", "ZELK.QVB.App.FileDeck3.Instance", "ZELK.Rsync",
                                   "ZELK.WebDav"}));
    YLIBCSzListFree(def);
    // Admin and guest have no privilege list at all, not even the default, however their names are
    // spelled.
    EXPECT_EQ(ZELKUserPrivilegeGet("Admin"), nullptr);
    EXPECT_EQ(ZELKUserPrivilegeGet("GUEST"), nullptr);
}

TEST(AppPrivileges, ListsAreStoredSortedAndWrittenEscaped)
{
    addUsers({{"alice", 1030}, {"bob", 1031}});
    SyslogCapture log;
    // The empty id must vanish and the other two change places by the time they are stored.
    PYLIBSZLIST alice = makeList({"ZELK.WebDav", "", "ZELK.FTP"});
    // The id a:b contains the character that separates the fields of the file.
    PYLIBSZLIST bob = makeList({"c", "a:b"});
    // An unknown user is logged and passed over, and the call still succeeds. Admin is given a
    // list but gets no line in the file.
    const char *names[] = {"alice", "bob", "nosuchuser", "admin"};
    PYLIBSZLIST lists[] = {alice, bob, nullptr, alice};
    EXPECT_EQ(ZELKUserPrivilegeSet(names, lists, 4), 0);
    EXPECT_TRUE(logLineHas(log, {"User nosuchuser is not exist."}));
    // User names are written in upper case and ids in sorted order. The colon inside an id becomes
    // a semicolon and a comma, so a:b is written as a;,b and cannot be taken for two ids.
    EXPECT_EQ(readFile("/etc/zelkappprivilege.conf"), "ALICE:ZELK.FTP:ZELK.WebDav\nBOB:a;,b:c\n");
    PYLIBSZLIST back = ZELKUserPrivilegeGet("Alice");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(listItems(back), (Ids{"ZELK.FTP", "ZELK.WebDav"}));
    YLIBCSzListFree(back);

    // The file is also where a rebuild reads them from.
    system("rm -f /tmp/.db.user.*");
    // The cached database is gone, so this look-up has to parse the file and turn a;,b back into
    // a:b.
    back = ZELKUserPrivilegeGet("bob");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(listItems(back), (Ids{"a:b", "c"}));
    YLIBCSzListFree(back);

    // Removing a list brings the default back.
    EXPECT_EQ(YLIBUserPrivilegeSetOne("bob", nullptr), 0);
    EXPECT_EQ(readFile("/etc/zelkappprivilege.conf"), "ALICE:ZELK.FTP:ZELK.WebDav\n");
    back = ZELKUserPrivilegeGet("bob");
    ASSERT_NE(back, nullptr);
    // Four is the size of the default list, against the two ids bob had stored.
    EXPECT_EQ(back->nItem, 4);
    YLIBCSzListFree(back);
    YLIBCSzListFree(alice);
    YLIBCSzListFree(bob);
}

TEST(AppPrivileges, PrivilegeSettersBesideAUserChangerAlwaysLeaveValidFiles)
{
    addUsers({{"alice", 1030}, {"bob", 1031}, {"dave", 1032}});
    // Returns the body of one child process. The name is kept as a bare pointer, so it has to
    // outlive the child, which the string literals passed in do.
    const auto setter = [](const char *name) {
        return [name] {
            for (int i = 0; i < 25; ++i) {
                // The id changes on every pass, so each set has something new to write.
                PYLIBSZLIST l = makeList({i % 2 ? "ZELK.FTP" : "ZELK.WebDav"});
                if (YLIBUserPrivilegeSetOne(name, l) != 0)
                    return 1;
                YLIBCSzListFree(l);
            }
            return 0;
        };
    };
    const auto changer = [] {
        for (int i = 0; i < 25; ++i) {
            // All three locks are held from opening the database to the end of the dump. Without
            // them a setter could write between the read and the dump, and one of the changes
            // would be lost.
            if (YLIBCFileLock(YLIB_LOCK_PW | YLIB_LOCK_GR | YLIB_LOCK_SMB | YLIB_LOCK_EX, 5) != 0)
                return 1;
            PZELKUSERDB db = ZELKUserDBOpen();
            PZELKUSER u = nullptr;
            if (db == nullptr || ZELKUserDBGet(db, "DAVE", &u) != 0)
                return 2;
            PZELKUSER changed = nullptr;
            // The text alternates between even and odd, so each pass really changes the record.
            ZELKUserAlloc(&changed, "dave", u->szPasswd, 1032, 100, i % 2 ? "odd" : "even",
                          nullptr, nullptr, -1, 0, nullptr);
            // The dump runs only if the set succeeded. The result is kept until the records are
            // freed and the locks given back, so a failure leaves no lock behind.
            const int r = ZELKUserDBSet(db, "DAVE", 4, changed) == 0 && ZELKUserDBDump(db) == 0;
            ZELKUserFree(u);
            ZELKUserFree(changed);
            ZELKUserDBClose(db);
            YLIBCFileUnlock(YLIB_LOCK_PW | YLIB_LOCK_GR | YLIB_LOCK_SMB);
            if (!r)
                return 3;
        }
        return 0;
    };
    std::vector<Child> children;
    for (const auto &body : std::vector<std::function<int()>>{setter("alice"), setter("bob"), changer})
        children.emplace_back(body);
    bool running = true;
    int checks = 0;
    while (running) {
        // Checks the files read-only and without taking the lock, so it may look at any moment of
        // a write. Passing each time means that passwd and shadow are never seen half written.
        const auto pwck = run({"pwck", "-qr", "/etc/passwd", "/etc/shadow"});
        EXPECT_EQ(pwck.status, 0) << pwck.out << pwck.err;
        ++checks;
        // Worked out after the check, so at least one check is made even if the children finish at
        // once.
        running = false;
        for (const Child &child : children)
            running = running || child.running();
    }
    for (Child &child : children)
        EXPECT_EQ(child.wait(), 0);
    // The last check in the loop may have begun before the last write, so the final state is
    // checked once more after all children have ended.
    const auto pwck = run({"pwck", "-qr", "/etc/passwd", "/etc/shadow"});
    EXPECT_EQ(pwck.status, 0);
    EXPECT_GT(checks, 0);
    const std::string privileges = readFile("/etc/zelkappprivilege.conf");
    // Both lines must be there: a setter that wrote from stale data would have dropped the other
    // user's line.
    EXPECT_NE(privileges.find("ALICE:ZELK."), std::string::npos) << privileges;
    EXPECT_NE(privileges.find("BOB:ZELK."), std::string::npos) << privileges;
}

// Two users' lists set at once; the operation's status as `as` makes it
// of the change's success.
ylib_testing::Sweep privilegesSet(int (*as)(bool) = [](bool ok) { return ok ? 0 : 1; })
{
    addUsers({{"alice", 1030}, {"bob", 1031}});
    // The lambda goes into the returned sweep and runs after this function has ended, so it
    // captures the function pointer by value.
    auto sweep = ylib_testing::sweepOf(
        [as] {
            PYLIBSZLIST alice = makeList({"ZELK.WebDav", "ZELK.FTP"});
            PYLIBSZLIST bob = makeList({"ZELK.Rsync"});
            const char *names[] = {"alice", "bob"};
            PYLIBSZLIST lists[] = {alice, bob};
            // Cleared so that a code left by earlier work is not taken for the error of this set.
            YLIBCErrorSetCode(0);
            const int r = ZELKUserPrivilegeSet(names, lists, 2);
            YLIBCSzListFree(alice);
            YLIBCSzListFree(bob);
            return as(r == 0);
        },
        false);
    // Setting the same lists again always succeeds.
    sweep.retryStatus = 0;
    return sweep;
}

TEST(AppPrivilegesKillSweep, ASetKilledAnywhereEndsAsAnUnbrokenRun)
{
    const auto r = ylib_testing::runTimed(privilegesSet());
    EXPECT_EQ(r.differences, "");
    // With no point swept there would be no differences either, so an empty sweep must not pass.
    EXPECT_GT(r.points, 0u);
}

// A write, sync or rename failing among the privilege file and the account
// files: the set fails with its error or is whole, and the retry finishes
// it. At the first and the last point of each kind.
TEST(AppPrivilegesFaultSweep, ASetWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    // The status is made by the reported function here instead of the plain 0 or 1, because a set
    // that fails is allowed as long as it reports its error.
    auto sweep = privilegesSet(ylib_testing::reported);
    sweep.maxPoints = 2;
    const auto r = ylib_testing::runFaultSweepTimed(sweep);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

}  // namespace
