// The account databases, their rebuild temporaries, the admin cache, the
// domain list builders' pid files and the web file manager's cache folder
// in /tmp: a link, a FIFO, another user's file or folder planted there is
// never followed, never waited on and never trusted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "accounts/internal/domain_tools.h"
#include "testing/support/fixtures/accounts.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/planting.h"
#include "testing/support/sweeps/shared_path_cases.h"
#include "testing/support/sweeps/shared_path_table.h"
#include "zelk_group.h"
#include "zelk_user.h"
#include "zelk_wins.h"

namespace {

using namespace ylib_testing;

std::string RootFileClosedToOthers(const std::string &path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & 022) != 0)
        return path + " is not a file of root's closed to others";
    return {};
}

long OpenUsers()
{
    PZELKUSERDB db = ZELKUserDBOpen();
    if (db == nullptr)
        return -1;
    ZELKUserDBClose(db);
    return 0;
}

long OpenGroups()
{
    PZELKGROUPDB db = ZELKGroupDBOpen();
    if (db == nullptr)
        return -1;
    ZELKGroupDBClose(db);
    return 0;
}

// A build of a domain list as its entry point starts one: a running builder
// stops it, else it claims the pid file, and lets it go when done.
long ClaimBuild(const char *pidFile)
{
    namespace zw = zelk::wins;
    if (zw::BuilderRunning(pidFile))
        return 1;
    if (zw::ClaimPidFile(pidFile) != zw::PidClaim::Claimed)
        return -1;
    const bool ours = RootFileClosedToOthers(pidFile).empty() &&
                      readFile(pidFile) == std::to_string(getpid()) + "\n";
    zw::ReleasePidFile(pidFile);
    return ours && access(pidFile, F_OK) != 0 ? 0 : -2;
}

struct Row {
    const char *name;
    const char *listed;   // the kSharedPaths row it covers
    std::string planted;  // where the plant goes
    std::function<long()> operation;
    long result;
    std::function<std::string()> after;
};

const std::vector<Row> &Rows()
{
    static const std::vector<Row> rows = {
        {"UserTable", "/tmp/.db.user", "/tmp/.db.user.name.2668", OpenUsers, 0,
         [] { return RootFileClosedToOthers("/tmp/.db.user.name.2668"); }},
        // Another user's file at a temporary name of a dead builder is left
        // alone (only our own leftovers are removed) and never used.
        {"UserTemporary", "/tmp/.db.user.tmp.", "/tmp/.db.user.tmp.999999.name.2668",
         [] { return long{ZELKUserDBRebuild()}; }, 0,
         [] { return RootFileClosedToOthers("/tmp/.db.user.name.2668"); }},
        {"GroupTable", "/tmp/.db.group", "/tmp/.db.group.name.2668", OpenGroups, 0,
         [] { return RootFileClosedToOthers("/tmp/.db.group.name.2668"); }},
        {"GroupTemporary", "/tmp/.db.group.tmp.", "/tmp/.db.group.tmp.999999.name.2668",
         [] { return long{ZELKGroupDBRebuild()}; }, 0,
         [] { return RootFileClosedToOthers("/tmp/.db.group.name.2668"); }},
        {"AdminCache", ZELK_ADMIN_CACHE, ZELK_ADMIN_CACHE,
         [] {
             GROUPIAdminCacheSet("CORP\\carl", 1);
             return long{GROUPIAdminCacheGet("CORP\\carl")};
         },
         1, [] { return RootFileClosedToOthers(ZELK_ADMIN_CACHE); }},
        {"DomainUserPid", ZELK_DOMAIN_USER_PID, ZELK_DOMAIN_USER_PID,
         [] { return ClaimBuild(ZELK_DOMAIN_USER_PID); }, 0, [] { return std::string(); }},
        {"DomainGroupPid", ZELK_DOMAIN_GROUP_PID, ZELK_DOMAIN_GROUP_PID,
         [] { return ClaimBuild(ZELK_DOMAIN_GROUP_PID); }, 0, [] { return std::string(); }},
        // Only entries named for domain shares are removed, through the
        // folder's own descriptor: a link or a file there is no folder (-1),
        // and another user's files keep their content.
        {"WebfmFolder", "/tmp/webfm", "/tmp/webfm", [] { return long{ZELKWinClearDomainShareCache()}; },
         -1, [] { return std::string(); }},
    };
    return rows;
}

class AccountsSharedPath : public ::testing::TestWithParam<RowAndPlant> {};

TEST_P(AccountsSharedPath, FollowsAndTrustsNothingPlanted)
{
    const Row &row = Rows()[std::get<0>(GetParam())];
    const Plant plant = std::get<1>(GetParam());
    const Planted planted = plantAsOtherUser(row.planted, plant);
    otherUid();  // known before the account files leave nobody out
    writeAccountFiles(baseAccountFiles());
    writeFile("/etc/group", "#$_@GID__INDEX@_$70000$\nroot:x:0:\nusers:x:100:admin,guest\n");
    writeFile("/etc/group_desc", "");
    const ChildEnd end = endsWithin(row.operation, std::chrono::seconds(60));
    ASSERT_TRUE(end.finished) << "held up or died";
    // The cache folder is another user's folder: it is gone through (0).
    const long expected = row.listed == std::string("/tmp/webfm") && plant == Plant::OthersFolder
                              ? 0
                              : row.result;
    EXPECT_EQ(end.result, expected) << std::hex << end.code;
    EXPECT_EQ(row.after(), "");
    EXPECT_EQ(followedOrTrusted(planted), "");
}

INSTANTIATE_TEST_SUITE_P(Plants, AccountsSharedPath, everyRowAndPlant(Rows()),
                         rowAndPlantName(Rows()));

TEST(AccountsSharedPaths, EveryListedPathOfAccountsHasARow)
{
    const std::vector<std::string> tested = listedIn(Rows());
    EXPECT_EQ(untestedSharedPaths("accounts", tested), std::vector<std::string>{});
    EXPECT_EQ(notListedOnce("accounts", tested), std::vector<std::string>{});
}

// A rebuild that was killed leaves its temporary tables: the next rebuild
// removes those whose builder is gone, and no other file.
TEST(AccountsSharedPaths, ARebuildRemovesTheTablesOfDeadBuilders)
{
    writeAccountFiles(baseAccountFiles());
    const pid_t dead = endedPid();
    const std::string stem = "/tmp/.db.user.tmp." + std::to_string(dead);
    const std::string alive = "/tmp/.db.user.tmp.1.name.2668";  // process 1 lives
    const std::vector<std::string> leftovers = {stem + ".name.2668", stem + ".shadow.2668"};
    for (const std::string &path : leftovers)
        writeFile(path, "old table", 0600);
    writeFile(alive, "a running build", 0600);
    writeFile(stem + ".notes", "not a table", 0600);
    ASSERT_EQ(ZELKUserDBRebuild(), 0);
    for (const std::string &path : leftovers)
        EXPECT_NE(access(path.c_str(), F_OK), 0) << path << " left";
    EXPECT_EQ(readFile(alive), "a running build");
    EXPECT_EQ(readFile(stem + ".notes"), "not a table");
}

}  // namespace
