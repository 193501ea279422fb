// The share-sync tasks follow a changed or deleted share: which tool runs,
// with which arguments, for plain and encrypted shares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/preload/control.h"
#include "testing/support/fixtures/shares.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "zelk_backup.h"

namespace {

using namespace ylib_testing;
using Args = std::vector<std::string>;

// Puts a small script at each of the three tool paths and writes the feature switch the backup
// calls look at. The scripts leave records of their runs, which Calls reads back. A test keeps one
// of these objects alive around the calls it checks.
struct Tools {
    StandinProgram rm{ZELK_S2S_RM_WATCHED_SHARE, "exit 3\n"};  // its status is not a failure
    StandinProgram add{ZELK_S2S_ADD_WATCHED_SHARE, "exit 0\n"};
    StandinProgram sync{ZELK_S2S_SYNC_REALTIME_TASK, "exit 0\n"};
    explicit Tools(bool supported = true)
    {
        writeFile("/etc.defaults/zelkinfo.conf",
                  std::string("support_s2s=\"") + (supported ? "yes" : "no") + "\"\n");
    }
};

// The defaulted comparison lets whole vectors of calls be compared, so the order of the tools
// counts as well as their arguments.
struct Call {
    std::string program;
    Args args;
    bool operator==(const Call &) const = default;
};

// Keeps just the program and its arguments, in the order recorded, so the expected lists can be
// written briefly.
std::vector<Call> Calls()
{
    std::vector<Call> out;
    for (const ProgramCall &c : recordedCalls()) out.push_back({c.program, c.args});
    return out;
}

TEST(ShareSync, UpdateRunsTheToolsTheChangeNeeds)
{
    const ShareSpec plain{.name = "docs", .comment = "old", .path = "/volume1/docs"};
    struct Case {
        const char *what;
        ShareSpec oldShare, newShare;
        std::vector<Call> calls;
    };
    ShareSpec comment = plain;
    comment.comment = "new";
    ShareSpec moved = plain;
    moved.name = "papers";
    moved.path = "/volume2/papers";
    ShareSpec encrypted = plain;
    // The encrypted variants keep the name and path of the plain share, so flags alone make the
    // difference. The assignment for encLocked replaces the mounted flag, while autoUnlock adds
    // its flag to it.
    encrypted.flags = ZELKSHARE_FLAG_ENC_MOUNTED;
    ShareSpec encLocked = encrypted;
    encLocked.flags = ZELKSHARE_FLAG_ENC_LOCKED;
    ShareSpec autoUnlock = encrypted;
    autoUnlock.flags |= ZELKSHARE_FLAG_AUTODECRYPT;
    // The removing tool gets the old share's values and the adding tool the new one's: for
    // "encrypted in place" the first still ends in "0", "0", while the second ends in "1".
    const Case cases[] = {
        {"a new comment", plain, comment, {}},
        {"a new path", plain, moved,
         {{ZELK_S2S_RM_WATCHED_SHARE, {"docs", "/volume1/docs", "0", "0"}},
          {ZELK_S2S_ADD_WATCHED_SHARE, {"docs", "papers", "/volume2/papers", "0"}}}},
        // The same path, but an encrypted share keeps its data in the
        // lower folder: its storage changed.
        {"encrypted in place", plain, encrypted,
         {{ZELK_S2S_RM_WATCHED_SHARE, {"docs", "/volume1/docs", "0", "0"}},
          {ZELK_S2S_ADD_WATCHED_SHARE, {"docs", "docs", "/volume1/docs", "1"}}}},
        {"locked", encrypted, encLocked, {}},
        {"auto-unlock switched on", encrypted, autoUnlock,
         {{ZELK_S2S_SYNC_REALTIME_TASK, {"docs"}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Records of the case before would otherwise be counted again, and the cases that expect
        // no call would fail.
        removeTree(ZELK_STANDIN_CALLS);
        const Tools tools;
        const ZELKSHARE o = c.oldShare.templ(), n = c.newShare.templ();
        // The result is 0 although the script for the removing tool exits with 3.
        EXPECT_EQ(ZELKBackupS2SWatchedShareUpdate(&o, &n), 0);
        EXPECT_EQ(Calls(), c.calls);
    }
}

TEST(ShareSync, PathComparisonDeletionAndWhenNothingRuns)
{
    const ShareSpec a{.name = "docs", .path = "/volume1/docs"};
    ShareSpec enc = a;
    enc.flags = ZELKSHARE_FLAG_ENC_LOCKED;
    const ZELKSHARE ra = a.templ(), re = enc.templ();
    EXPECT_EQ(ZELKBackupS2SSharePathCmp(&ra, &ra), 0);
    EXPECT_EQ(ZELKBackupS2SSharePathCmp(&re, &re), 0);
    EXPECT_NE(ZELKBackupS2SSharePathCmp(&ra, &re), 0);
    // Two shares that differ must not compare as -1, because that value is the answer to a null
    // share.
    EXPECT_NE(ZELKBackupS2SSharePathCmp(&ra, &re), -1);
    EXPECT_EQ(ZELKBackupS2SSharePathCmp(nullptr, &ra), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);

    {
        const Tools tools;
        // Deleting a locked encrypted share runs the removing tool alone, still with the share's
        // ordinary path, but with "1" in both last arguments.
        EXPECT_EQ(ZELKBackupS2SWatchedShareDelete(&re), 0);
        EXPECT_EQ(Calls(), (std::vector<Call>{
                               {ZELK_S2S_RM_WATCHED_SHARE, {"docs", "/volume1/docs", "1", "1"}}}));
        EXPECT_EQ(ZELKBackupS2SWatchedShareDelete(nullptr), -1);
        EXPECT_EQ(ZELKBackupS2SWatchedShareUpdate(&ra, nullptr), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    }
    // The deletion above left a record, which would make the check for no calls below fail.
    removeTree(ZELK_STANDIN_CALLS);
    {
        // Without the feature every operation is a success that runs nothing.
        const Tools tools(false);
        // The path differs from the old share's, so with the feature on this change would run both
        // tools.
        const ShareSpec moved{.name = "docs", .path = "/volume2/docs"};
        const ZELKSHARE rm = moved.templ();
        EXPECT_EQ(ZELKBackupS2SWatchedShareUpdate(&ra, &rm), 0);
        EXPECT_EQ(ZELKBackupS2SWatchedShareDelete(&ra), 0);
        EXPECT_TRUE(Calls().empty());
    }
    {
        // A tool that cannot be run fails the call.
        const Tools tools;
        // Written after the scripts are in place, this replaces the adding tool with a file that
        // has no execute bit. The removing tool's exit status is forgiven, but a tool that cannot
        // be started is not.
        writeFile(ZELK_S2S_ADD_WATCHED_SHARE, "not a program\n", 0644);
        const ShareSpec moved{.name = "docs", .path = "/volume2/docs"};
        const ZELKSHARE rm = moved.templ();
        EXPECT_EQ(ZELKBackupS2SWatchedShareUpdate(&ra, &rm), -1);
    }
}

}  // namespace
