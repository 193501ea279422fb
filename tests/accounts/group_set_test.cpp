// Group changes end to end: the group database and the two group files,
// the gid hand-out, the rename carried into the shared folders' lists and
// the Samba configuration, the "group_set" plug-ins around it, the locks,
// and the members of the mail-submission group.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/account_tests.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/sweeps/account_sweep.h"
#include "testing/support/sweeps/fault_sweep.h"
#include "ylib_error.h"
#include "ylib_lock.h"
#include "zelk_group.h"
#include "zelk_share.h"
#include "zelk_wins.h"

namespace {

using namespace ylib_testing;

const char kGroupIndex[] = "#$_@GID__INDEX@_$70002$\n";

// alice, bob, carol and dave are local users, smmsp the mail system's own user;
// bob@sales is a user and staff@sales a group of the bound directory.
void writeGroupAccounts(const std::string &groups)
{
    auto files = baseAccountFiles();
    files.passwd += "smmsp:x:25:25:Mail:/var/spool/mqueue:/bin/false\n"
                    "alice:x:1026:100:Alice:/var/services/homes/alice:/bin/sh\n"
                    "bob:x:1027:100:Bob:/var/services/homes/bob:/bin/sh\n"
                    "carol:x:1028:100:Carol:/var/services/homes/carol:/bin/sh\n"
                    "dave:x:1029:100:Dave:/var/services/homes/dave:/bin/sh\n";
    files.shadow += "smmsp:!:20000:0:99999:7:::\n"
                    "alice:!:20000:0:99999:7:::\n"
                    "bob:!:20000:0:99999:7:::\n"
                    "carol:!:20000:0:99999:7:::\n"
                    "dave:!:20000:0:99999:7:::\n";
    writeAccountFiles(files);
    writeFile("/etc/zelkinfo.conf", std::string(kSystemSettings) + "ldapbinded=yes\n");
    writeFile(ZELK_LDAP_USER, "bob@sales:1\n", 0600);
    writeFile(ZELK_LDAP_GROUP, "staff@sales:1\n", 0600);
    writeFile("/etc/group", kGroupIndex + groups, 0644);
    writeFile("/etc/group_desc", "sales:Sales: east and west\n", 0644);
}

const char kGroupsBefore[] = "root:x:0:\n"
                             "smmsp:x:25:Alice,bob\n"
                             "users:x:100:admin\n"
                             "administrators:x:101:admin\n"
                             "staff:x:65536:alice\n"
                             "sales:x:70001:bob\n"
                             "salesx:x:70002:carol\n";

// The line "/etc/group" holds for the name (exact spelling), "" when none.
std::string groupLine(const std::string &name)
{
    const std::string all = readFile("/etc/group");
    size_t at = 0;
    while (at < all.size()) {
        const size_t end = all.find('\n', at);
        const std::string line = all.substr(at, end - at);
        if (line.compare(0, name.size() + 1, name + ":") == 0)
            return line;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return "";
}

// grpck on the group file without its index line, which it cannot read.
void expectGrpckAccepts()
{
    const std::string group = readFile("/etc/group");
    ASSERT_EQ(group.compare(0, 2, "#$"), 0);
    writeFile("/tmp/group.check", group.substr(group.find('\n') + 1));
    const auto grpck = run({"grpck", "-qr", "/tmp/group.check"});
    EXPECT_EQ(grpck.status, 0) << grpck.out << grpck.err;
}

// A "group_set" script that appends its action and arguments to a file
// and, after the change, reads the group through the library.
void installGroupSetPlugin(const std::string &probeGroup)
{
    writeFile("/usr/libexec/group_set/dump",
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n"
              "echo \"$1 GROUP_NAME=$GROUP_NAME ORIGIN_GROUP_NAME=$ORIGIN_GROUP_NAME "
              "RESULT=$RESULT\" >> /tmp/group_set.log\n"
              "if [ \"$1\" = --post ]; then\n"
              "  '" YLIB_BUILD_DIR "/testing/group_probe' '" +
                  probeGroup + "' >> /tmp/group_probe.out\n"
                               "fi\n",
              0755);
}

std::string fileOrEmpty(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0 ? readFile(path) : "";
}

// Counts the times a file of the folder is replaced (renamed into place).
class ReplaceCounter {
public:
    explicit ReplaceCounter(const std::string &folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO), 0);
    }
    ~ReplaceCounter() { close(fd_); }
    int count(const std::string &name)
    {
        alignas(struct inotify_event) char buf[4096];
        ssize_t n;
        while ((n = read(fd_, buf, sizeof buf)) > 0) {
            for (char *p = buf; p < buf + n;) {
                const auto *ev = reinterpret_cast<const struct inotify_event *>(p);
                if (ev->len > 0 && name == ev->name)
                    ++count_;
                p += sizeof(struct inotify_event) + ev->len;
            }
        }
        return count_;
    }

private:
    int fd_;
    int count_ = 0;
};

TEST(GroupSet, CreateHandsOutTheNextGidAndChangesCheckTheNames)
{
    writeGroupAccounts(kGroupsBefore);
    auto dev = makeGroup("dev", UINT32_MAX, {"alice", "bob"});
    ASSERT_EQ(ZELKGroupSet(nullptr, dev.get()), 0) << std::hex << YLIBCErrorGetCode();
    // The record learns its gid; the files and the next hand-out too.
    EXPECT_EQ(dev->gid, 70003u);
    EXPECT_EQ(groupLine("dev"), "dev:x:70003:alice,bob");
    EXPECT_EQ(readFile("/etc/group").substr(0, 24), "#$_@GID__INDEX@_$70003$\n");
    auto ops = makeGroup("ops", UINT32_MAX, {});
    ASSERT_EQ(ZELKGroupSet(nullptr, ops.get()), 0) << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(ops->gid, 70004u);
    const auto got = run({"getent", "group", "dev"});
    EXPECT_EQ(got.out, "dev:x:70003:alice,bob\n");
    expectGrpckAccepts();

    const std::string before = readFile("/etc/group");
    const struct {
        const char *old;
        const char *name;
        int code;
    } refused[] = {
        {nullptr, "STAFF", 0x1700},     // a new name that exists in another case
        {"dev", "Sales", 0x1700},       // a rename onto another group
        {"nosuch", "NoSuch", 0x1800},   // a modify of a missing group
        {"nosuch", "other", 0x1800},    // a rename of a missing group
        {nullptr, "bad:name", 0x1600},  // a name the group file cannot hold
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        auto g = makeGroup(c.name, 70100, {"alice"});
        EXPECT_EQ(ZELKGroupSet(c.old, g.get()), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
    }
    EXPECT_EQ(readFile("/etc/group"), before);
    EXPECT_EQ(ZELKGroupSet(nullptr, nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

const char kShareConf[] = "[global]\n"
                          "\tworkgroup=WORKGROUP\n"
                          "[team]\n"
                          "\tpath=/volume1/team\n"
                          "\tinvalid users=@sales\n"
                          "\twrite list=alice,@sales\n"
                          "\tread list=@salesx,bob@sales,@staff@sales,@sales\n"
                          "\tguest ok=no\n"
                          "\twriteable=no\n"
                          "[vault]\n"
                          "\tpath=/volume1/vault\n"
                          "\tencryption=yes\n"
                          "\tlenEncKey=16\n"
                          "\twrite list=@sales\n"
                          "[music]\n"
                          "\tpath=/volume1/music\n"
                          "\tread list=@salesx\n";

TEST(GroupSet, RenameTurnsEveryWholeEntryOfTheShareListsAndWritesSmbConfOnce)
{
    writeGroupAccounts(kGroupsBefore);
    writeFile(ZELK_SMB_CONF, kShareConf);
    installGroupSetPlugin("Sales");
    ASSERT_NE(access(ZELK_SHARE_DB_PATH, F_OK), 0);  // built by the change itself

    ReplaceCounter replaced("/usr/zelk/etc");
    auto sales = makeGroup("Sales", 70001, {"bob", "carol"});
    ASSERT_EQ(ZELKGroupSet("sales", sales.get()), 0) << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(replaced.count("smb.conf"), 1);

    EXPECT_EQ(groupLine("Sales"), "Sales:x:70001:bob,carol");
    EXPECT_EQ(groupLine("sales"), "");
    EXPECT_EQ(readFile("/etc/group_desc"), "Sales:Sales: east and west\n");
    const auto got = run({"getent", "group", "Sales"});
    EXPECT_EQ(got.out, "Sales:x:70001:bob,carol\n");
    expectGrpckAccepts();

    const struct {
        const char *share;
        const char *deny, *write, *read;
        int lenEncKey;
    } want[] = {
        {"team", "@Sales", "alice,@Sales", "@salesx,bob@sales,@staff@sales,@Sales", 32},
        {"vault", "", "@Sales", "", 16},
        {"music", "", "", "@salesx", 32},
    };
    const ylib_testing::ShareDb db(ZELKShareDBOpen());
    ASSERT_NE(db, nullptr);
    for (const auto &w : want) {
        SCOPED_TRACE(w.share);
        PZELKSHARE raw = nullptr;
        const int r = ZELKShareDBGet(db.get(), w.share, &raw);
        const ylib_testing::Share s(raw);
        ASSERT_EQ(r, 0);
        EXPECT_STREQ(s->szDenyList, w.deny);
        EXPECT_STREQ(s->szWriteList, w.write);
        EXPECT_STREQ(s->szReadList, w.read);
        EXPECT_EQ(s->lenEncKey, w.lenEncKey);
    }
    const std::string conf = readFile(ZELK_SMB_CONF);
    EXPECT_NE(conf.find("\tlenEncKey=16\n"), std::string::npos) << conf;
    for (const char *line : {"\tinvalid users=nobody,@Sales,nobody\n",
                             "\tread list=nobody,@salesx,bob@sales,@staff@sales,@Sales,nobody\n",
                             "\twrite list=nobody,alice,@Sales,nobody\n"})
        EXPECT_NE(conf.find(line), std::string::npos) << line << conf;

    // The scripts saw the change before and after it, and one that reads
    // the group through the library after the change is not held up.
    EXPECT_EQ(readFile("/tmp/group_set.log"),
              "--pre GROUP_NAME=Sales ORIGIN_GROUP_NAME=sales RESULT=0\n"
              "--post GROUP_NAME=Sales ORIGIN_GROUP_NAME=sales RESULT=0\n");
    EXPECT_EQ(fileOrEmpty("/tmp/group_probe.out"), "Sales 70001\n");
}

TEST(GroupSet, ARenameKilledAtTheSambaConfigurationIsFinishedByTheNextGroupChange)
{
    ASSERT_TRUE(ylib_testing::loaded());
    const char kRecord[] = "/usr/zelk/etc/user_set/pending_group_rename";
    struct Case {
        const char *what;
        const char *old;  // the next change: old name (NULL: a create), new name
        const char *name;
        int result;
        int code;
    };
    const Case cases[] = {
        {"the same rename again", "sales", "team", -1, 0x1700},
        {"a create of another group", nullptr, "dev", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(run({"sh", "-c", "rm -rf /tmp/.db.* /usr/zelk/etc/user_set"}).status, 0);
        writeGroupAccounts(kGroupsBefore);
        writeFile(ZELK_SMB_CONF, kShareConf);
        ylib_testing::addFault({.call = "rename", .device = ZELK_SMB_CONF_TMP, .error = -9});
        const int status = inChild([] {
            auto team = makeGroup("team", 70001, {"bob"});
            return ZELKGroupSet("sales", team.get()) == 0 ? 0 : 1;
        });
        ylib_testing::clearFaults();
        ASSERT_EQ(status, 128 + 9);
        // Killed with the group files renamed and the lists not yet.
        EXPECT_EQ(groupLine("team"), "team:x:70001:bob");
        EXPECT_NE(readFile(ZELK_SMB_CONF).find("\twrite list=alice,@sales\n"), std::string::npos);
        EXPECT_EQ(readFile(kRecord), "#pending group renames\n70001:sales:team\n");
        struct stat st {};
        ASSERT_EQ(stat(kRecord, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);

        auto next = makeGroup(c.name, UINT32_MAX, {});
        EXPECT_EQ(ZELKGroupSet(c.old, next.get()), c.result);
        if (c.result != 0) {
            EXPECT_EQ(YLIBCErrorGetCode(), c.code);
        }
        const std::string conf = readFile(ZELK_SMB_CONF);
        for (const char *line : {"\tinvalid users=nobody,@team,nobody\n",
                                 "\tread list=nobody,@salesx,bob@sales,@staff@sales,@team,nobody\n",
                                 "\twrite list=nobody,alice,@team,nobody\n",
                                 "\twrite list=nobody,@team,nobody\n"})
            EXPECT_NE(conf.find(line), std::string::npos) << line << conf;
        EXPECT_EQ(readFile("/etc/group_desc"), "team:Sales: east and west\n");
        EXPECT_NE(access(kRecord, F_OK), 0);
        EXPECT_NE(access(ZELK_SMB_CONF_TMP, F_OK), 0);
    }
}

TEST(GroupSet, ARenameWhoseShareDatabaseCannotOpenChangesNothing)
{
    // Without a Samba configuration there is no share database to carry the
    // rename into: the group keeps its name rather than losing its shares.
    writeGroupAccounts(kGroupsBefore);
    const std::string before = readFile("/etc/group");
    auto sales = makeGroup("Sales", 70001, {"bob"});
    EXPECT_EQ(ZELKGroupSet("sales", sales.get()), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0900);
    EXPECT_EQ(readFile("/etc/group"), before);
    EXPECT_EQ(inChild([] {
                  GroupOwner g;
                  const bool kept = ZELKGroupGet("sales", &g.group) == 0 &&
                                    std::strcmp(g.group->szName, "sales") == 0;
                  return kept ? 0 : 1;
              }),
              0);
    // A change that keeps the spelling needs no share database.
    auto members = makeGroup("sales", 70001, {"bob", "carol"});
    ASSERT_EQ(ZELKGroupSet("SALES", members.get()), 0) << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(groupLine("sales"), "sales:x:70001:bob,carol");

    EXPECT_EQ(GROUPIShareRename("sales", "sales"), 0);
    EXPECT_EQ(GROUPIShareRename(nullptr, "sales"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_NE(access(ZELK_SMB_CONF, F_OK), 0);
}

TEST(GroupSet, PluginsLearnAFailedChangeAndANewGroupHasNoOrigin)
{
    writeGroupAccounts(kGroupsBefore);
    installGroupSetPlugin("dev");
    auto taken = makeGroup("staff", 70100, {});
    EXPECT_EQ(ZELKGroupSet(nullptr, taken.get()), -1);
    // The plug-ins never change what the caller learns.
    EXPECT_EQ(YLIBCErrorGetCode(), 0x1700);
    auto dev = makeGroup("dev", 70100, {});
    ASSERT_EQ(ZELKGroupSet(nullptr, dev.get()), 0) << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(readFile("/tmp/group_set.log"),
              "--pre GROUP_NAME=staff ORIGIN_GROUP_NAME= RESULT=0\n"
              "--post GROUP_NAME=staff ORIGIN_GROUP_NAME= RESULT=-1\n"
              "--pre GROUP_NAME=dev ORIGIN_GROUP_NAME= RESULT=0\n"
              "--post GROUP_NAME=dev ORIGIN_GROUP_NAME= RESULT=0\n");
    EXPECT_EQ(readFile("/tmp/group_probe.out"), "error 0x1800\ndev 70100\n");
}

TEST(GroupSet, ALockTheCallerHoldsSharedFailsTheChangeAtOnce)
{
    writeGroupAccounts(kGroupsBefore);
    const std::string before = readFile("/etc/group");
    ASSERT_EQ(YLIBCFileLock(YLIB_LOCK_PW | YLIB_LOCK_SH | YLIB_LOCK_NB, 5), 0);
    auto dev = makeGroup("dev", 70100, {});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZELKGroupSet(nullptr, dev.get()), -1);
    // The 5-second wait would be in vain: the caller itself holds it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0400);
    EXPECT_EQ(readFile("/etc/group"), before);
    ASSERT_EQ(YLIBCFileUnlock(YLIB_LOCK_PW), 0);
    EXPECT_EQ(ZELKGroupSet(nullptr, dev.get()), 0) << std::hex << YLIBCErrorGetCode();
}

TEST(GroupSet, AChangeTheGroupFilesNeverGotIsGoneAfterTheNextOpen)
{
    writeGroupAccounts(kGroupsBefore);
    const std::string before = readFile("/etc/group");
    // The dump's temporary file cannot be made: the change reaches the
    // database but never the files.
    makeDir("/etc/group_tmp/blocker");
    auto dev = makeGroup("dev", 70100, {"alice"});
    EXPECT_EQ(ZELKGroupSet(nullptr, dev.get()), -1);
    EXPECT_EQ(readFile("/etc/group"), before);
    EXPECT_EQ(inChild([] {
                  GroupOwner g;
                  return ZELKGroupGet("dev", &g.group) == -1 &&
                                 YLIBCErrorGetCode() == 0x1800
                             ? 0
                             : 1;
              }),
              0);
}

TEST(ReplaceGrpInString, OnlyWholeEntriesEqualToTheOldGroupChangeEveryOne)
{
    const struct {
        const char *list;
        int result;
        const char *out;
    } cases[] = {
        {"@sales", 1, "@Sales"},
        {"@sales,alice,@sales", 1, "@Sales,alice,@Sales"},
        {"alice,@sales", 1, "alice,@Sales"},
        {"@salesx,bob@sales,@staff@sales,sales,@SALES", 0, nullptr},
        {"alice,,@sales,", 1, "alice,,@Sales,"},
        {"", 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        std::string list = c.list;
        char *out = nullptr;
        ASSERT_EQ(ReplaceGrpInString(list.data(), &out, "sales", "Sales"), c.result);
        if (c.result == 0) {
            EXPECT_EQ(out, list.data());
        } else {
            EXPECT_STREQ(out, c.out);
            std::free(out);
        }
    }
    std::string list = "@sales";
    char *out = list.data();
    EXPECT_EQ(ReplaceGrpInString(list.data(), &out, "sales", "Sales"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    out = nullptr;
    EXPECT_EQ(ReplaceGrpInString(list.data(), &out, nullptr, "Sales"), -1);
    EXPECT_EQ(ReplaceGrpInString(list.data(), &out, std::string(129, 's').c_str(), "x"), -1);
}

std::string smmspLine()
{
    return groupLine(ZELK_SMMSP_GROUP);
}

TEST(SmmspGroupSet, MembersFollowAddRenameAndRemoveIgnoringCase)
{
    writeGroupAccounts(kGroupsBefore);
    ASSERT_EQ(ZELKSmmspGroupSet(nullptr, "carol", ZELK_SMMSP_ADD), 0)
        << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(smmspLine(), "smmsp:x:25:alice,bob,carol");
    ASSERT_EQ(ZELKSmmspGroupSet("ALICE", "dave", ZELK_SMMSP_RENAME), 0)
        << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(smmspLine(), "smmsp:x:25:dave,bob,carol");
    ASSERT_EQ(ZELKSmmspGroupSet("Bob", nullptr, ZELK_SMMSP_REMOVE), 0)
        << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(smmspLine(), "smmsp:x:25:dave,carol");
    // A name that is not a member changes nothing.
    ASSERT_EQ(ZELKSmmspGroupSet("nobody", nullptr, ZELK_SMMSP_REMOVE), 0);
    EXPECT_EQ(smmspLine(), "smmsp:x:25:dave,carol");
    expectGrpckAccepts();

    const struct {
        const char *old, *name;
        int operation;
    } bad[] = {
        {"alice", nullptr, ZELK_SMMSP_ADD},
        {nullptr, "alice", ZELK_SMMSP_RENAME},
        {"alice", nullptr, ZELK_SMMSP_RENAME},
        {nullptr, "alice", ZELK_SMMSP_REMOVE},
        {"alice", "bob", 0},
        {"alice", "bob", 4},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.operation);
        EXPECT_EQ(ZELKSmmspGroupSet(b.old, b.name, b.operation), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    }
}

TEST(SmmspGroupSet, AMissingGroupIsCreatedWithGid25)
{
    std::string groups = kGroupsBefore;
    groups.erase(groups.find("smmsp:"), std::strlen("smmsp:x:25:Alice,bob\n"));
    writeGroupAccounts(groups);
    ASSERT_EQ(ZELKSmmspGroupSet(nullptr, "alice", ZELK_SMMSP_ADD), 0)
        << std::hex << YLIBCErrorGetCode();
    EXPECT_EQ(smmspLine(), "smmsp:x:25:smmsp,alice");
    const auto got = run({"getent", "group", "25"});
    EXPECT_EQ(got.out, "smmsp:x:25:smmsp,alice\n");
    expectGrpckAccepts();
}

// ---- Kill sweeps: a group change killed at any of its points, the same
// change again and one ordinary user batch after it end as the unbroken
// run ----

// The sweep of a group change: its operation's status as `as` makes it of
// the change's success (a kill sweep's 0 or 1, or a fault sweep's reading
// of the error state too).
ylib_testing::Sweep groupChange(const char *old, const char *name, uint32_t gid,
                                std::vector<const char *> members,
                                int (*as)(bool) = [](bool ok) { return ok ? 0 : 1; })
{
    writeGroupAccounts(kGroupsBefore);
    writeFile(ZELK_SMB_CONF, kShareConf);
    makeDir("/var/services/homes");
    const auto change = [=] {
        auto g = makeGroup(name, gid, members);
        YLIBCErrorSetCode(0);
        return as(ZELKGroupSet(old, g.get()) == 0);
    };
    // Only a rename writes the Samba configuration.
    const bool renamed = old != nullptr && std::strcmp(old, name) != 0;
    return ylib_testing::sweepOf(change, renamed);
}

void expectGroupChangeSurvivesEveryKill(const char *old, const char *name, uint32_t gid,
                                        std::vector<const char *> members)
{
    const auto r = ylib_testing::runTimed(groupChange(old, name, gid, members));
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

TEST(GroupSetKillSweep, ACreateKilledAnywhereEndsAsAnUnbrokenRun)
{
    expectGroupChangeSurvivesEveryKill(nullptr, "dev", UINT32_MAX, {"alice", "bob"});
}

TEST(GroupSetKillSweep, ARenameKilledAnywhereEndsAsAnUnbrokenRun)
{
    expectGroupChangeSurvivesEveryKill("sales", "team", 70001, {"bob"});
}

TEST(GroupSetKillSweep, AChangeOfMembersKilledAnywhereEndsAsAnUnbrokenRun)
{
    expectGroupChangeSurvivesEveryKill("staff", "staff", 65536, {"alice", "carol", "dave"});
}

// A write, sync or rename failing anywhere in a group rename (the group
// files, the Samba configuration, the share cache): the change fails with
// its error or is whole, and the retry and the next batch end as an
// unbroken run. At the first and the last point of each kind.
TEST(GroupSetFaultSweep, ARenameWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    auto sweep = groupChange("sales", "team", 70001, {"bob"}, ylib_testing::reported);
    sweep.maxPoints = 2;
    const auto r = ylib_testing::runFaultSweepTimed(sweep);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

// The same of a group created and of a group's members changed (the group
// files and their descriptions), at the first and the last point of each
// kind.
void expectGroupChangeFailsOrIsWholeAtEveryFault(const char *old, const char *name, uint32_t gid,
                                                 std::vector<const char *> members)
{
    auto sweep = groupChange(old, name, gid, members, ylib_testing::reported);
    sweep.maxPoints = 2;
    const auto r = ylib_testing::runFaultSweepTimed(sweep);
    EXPECT_EQ(r.differences, "");
    EXPECT_GT(r.points, 0u);
}

TEST(GroupSetFaultSweep, ACreateWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    expectGroupChangeFailsOrIsWholeAtEveryFault(nullptr, "dev", UINT32_MAX, {"alice", "bob"});
}

TEST(GroupSetFaultSweep, AChangeOfMembersWithAnyWriteSyncOrRenameFailingFailsOrIsWhole)
{
    expectGroupChangeFailsOrIsWholeAtEveryFault("staff", "staff", 65536, {"alice", "carol", "dave"});
}

// A group dump killed while writing leaves both temporary files cut short;
// the next dump and a failed dump's clean-up clear them, and a kill between
// their removals never lets the next open take the description's for a
// whole one of a dump stopped between its renames.
TEST(GroupSetKillSweep, AStoppedDumpsFilesAreNeverRenamedIntoPlaceWhateverKillsTheirClearing)
{
    const auto openGroupDb = [] {
        PZELKGROUPDB db = ZELKGroupDBOpen();
        ZELKGroupDBClose(db);
        return db != nullptr ? 0 : 1;
    };
    const struct {
        const char *name;
        std::function<int()> change;
        std::function<int()> retry;  // empty: the change again
    } cases[] = {
        {"the next dump",
         [] {
             auto g = makeGroup("dev", UINT32_MAX, {"alice"});
             return ZELKGroupSet(nullptr, g.get()) == 0 ? 0 : 1;
         },
         {}},
        // Nobody runs a failed dump's clean-up again: the next open comes.
        {"the clean-up", [] { return GROUPIRemoveTempFiles() == 0 ? 0 : 1; }, openGroupDb},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        system("rm -rf /tmp/.db.* /etc/group_tmp /etc/group_desc.tmp");
        writeGroupAccounts(kGroupsBefore);
        writeFile(ZELK_SMB_CONF, kShareConf);
        makeDir("/var/services/homes");
        writeFile("/etc/group_tmp", "#$_@GID__IN", 0644);
        writeFile("/etc/group_desc.tmp", "sal", 0644);
        const auto r = ylib_testing::runClearing(c.change, c.retry);
        EXPECT_EQ(r.differences, "");
        EXPECT_GT(r.points, 0u);
    }
}

}  // namespace
