// The lock folder and the core's writers in folders others can write: a
// link, a FIFO, another user's file or folder planted where they work is
// never followed, never waited on and never trusted.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/internal/shared_folder.h"
#include "testing/support/compare/file_state.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/mkdir_hold.h"
#include "testing/support/root/planting.h"
#include "testing/support/sweeps/shared_path_cases.h"
#include "testing/support/sweeps/shared_path_table.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_lock.h"
#include "ylib_proc.h"

namespace {

using namespace ylib_testing;

constexpr uint32_t kZelkinfoExclusive = 0x806;  // zelkinfo, exclusive, not waiting

long LockAndUnlock()
{
    const int r = YLIBCFileLock(kZelkinfoExclusive, 0);
    if (r == 0)
        YLIBCFileUnlock(0x800);
    return r;
}

// After a lock call that worked: the folder and the lock file are root's.
std::string LockFolderIsOurs()
{
    struct stat st {};
    if (lstat("/tmp/lock", &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & 07777) != 0755)
        return "/tmp/lock is not a folder of root's with mode 0755";
    if (lstat("/tmp/lock/lock_zelkinfo", &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & 07777) != 0600)
        return "/tmp/lock/lock_zelkinfo is not a file of root's with mode 0600";
    return {};
}

std::string FileOfRootWith(const std::string &path, const std::string &content)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & 022) != 0)
        return path + " is not a file of root's closed to others";
    if (const std::string now = readFile(path); now != content)
        return path + " holds \"" + now + "\", not \"" + content + "\"";
    return {};
}

struct PlantRow {
    const char *name;     // for the test's name
    const char *listed;   // the kSharedPaths row it covers; nullptr for none
    std::string planted;  // where the plant goes
    std::function<long()> operation;
    bool works;            // true: the result is 0; false: -1 with code
    uint32_t code;
    std::function<std::string()> after;  // what must hold after it worked
};

const std::vector<PlantRow> &Rows()
{
    static const std::vector<PlantRow> rows = {
        {"LockFolder", "/tmp/lock", "/tmp/lock", LockAndUnlock, true, 0, LockFolderIsOurs},
        {"LockFile", "/tmp/lock/lock_", "/tmp/lock/lock_zelkinfo", LockAndUnlock, true, 0,
         LockFolderIsOurs},
        // Writers given a path in /tmp by their callers.
        {"PidFile", nullptr, "/tmp/service.pid", [] { return long{YLIBCProcWritePid("/tmp/service.pid")}; },
         true, 0, [] {
             // The pid of the child that ran the operation: any number will do.
             const std::string text = readFile("/tmp/service.pid");
             return FileOfRootWith("/tmp/service.pid", text) +
                    (text.size() > 1 && text.back() == '\n' ? "" : " (no pid line)");
         }},
        {"Touch", nullptr, "/tmp/service.mark", [] { return long{YLIBCFileTouch("/tmp/service.mark")}; },
         true, 0, [] { return FileOfRootWith("/tmp/service.mark", ""); }},
        {"LogReset", nullptr, "/tmp/service.log",
         [] { return long{YLIBCErrorLogReset("/tmp/service.log")}; }, true, 0,
         [] { return FileOfRootWith("/tmp/service.log", ""); }},
    };
    return rows;
}

class CoreSharedPath : public ::testing::TestWithParam<RowAndPlant> {};

TEST_P(CoreSharedPath, FollowsAndTrustsNothingPlanted)
{
    const PlantRow &row = Rows()[std::get<0>(GetParam())];
    const Planted planted = plantAsOtherUser(row.planted, std::get<1>(GetParam()));
    const ChildEnd end = endsWithin(row.operation);
    ASSERT_TRUE(end.finished) << "held up or died";
    if (row.works) {
        EXPECT_EQ(end.result, 0);
        if (row.after) {
            EXPECT_EQ(row.after(), "");
        }
    } else {
        EXPECT_EQ(end.result, -1);
        EXPECT_EQ(end.code, row.code);
    }
    EXPECT_EQ(followedOrTrusted(planted), "");
}

INSTANTIATE_TEST_SUITE_P(Plants, CoreSharedPath, everyRowAndPlant(Rows()), rowAndPlantName(Rows()));

TEST(CoreSharedPaths, EveryListedPathOfTheCoreHasARow)
{
    const std::vector<std::string> tested = listedIn(Rows());
    EXPECT_EQ(untestedSharedPaths("core", tested), std::vector<std::string>{});
    EXPECT_EQ(notListedOnce("core", tested), std::vector<std::string>{});
}

// The kernel's own guard against following another user's link in a
// sticky folder; this test neither needs nor changes it.
void SayWhetherTheKernelBlocksTheRace()
{
    std::ifstream in("/proc/sys/fs/protected_symlinks");
    int value = 0;
    if (in >> value && value != 0)
        std::cout << "fs.protected_symlinks is " << value
                  << ": the kernel itself would refuse to follow nobody's link here\n";
    else
        std::cout << "fs.protected_symlinks is off: only the library stands in the race's way\n";
}

// The folder is made, then, before the call goes on, it is swapped for
// another user's link to a root file: nothing is ever changed through the
// link (no chmod by path), and the call ends with a folder of its own or
// fails with the lock-folder code.
TEST(LockFolderRace, LinkSwappedInAfterTheMkdirChangesNoModeOutsideTheFolder)
{
    SayWhetherTheKernelBlocksTheRace();
    writeFile("/root/shadow-copy", "root:*:1::::::\n", 0640);
    const std::vector<std::string> outside = {"/root/shadow-copy", "/etc/shadow", "/etc/passwd",
                                              "/tmp", "/root"};
    std::vector<mode_t> before;
    for (const std::string &path : outside) {
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        before.push_back(st.st_mode);
    }

    MkdirHold hold("/tmp/lock");
    ylib_testing::Child caller([] {
        const int r = YLIBCFileLockCheckDir();
        return r == 0 ? 0 : YLIBCErrorGetCode() == YLIB_ERR_LOCK_FOLDER ? 1 : 2;
    });
    ASSERT_TRUE(hold.waitHeld()) << "the caller never made /tmp/lock";
    struct stat st {};
    ASSERT_EQ(lstat("/tmp/lock", &st), 0);
    ASSERT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(rmdir("/tmp/lock"), 0);
    ASSERT_EQ(runAsOtherUser("ln -s /root/shadow-copy /tmp/lock"), 0);
    hold.release();
    const int end = caller.wait();
    ASSERT_GE(end, 0) << "the caller did not end";
    EXPECT_LE(end, 1) << "failed with another code than 0x0C00";

    for (std::size_t i = 0; i < outside.size(); ++i) {
        ASSERT_EQ(stat(outside[i].c_str(), &st), 0) << outside[i];
        EXPECT_EQ(st.st_mode, before[i]) << outside[i] << " changed mode";
    }
    EXPECT_EQ(readFile("/root/shadow-copy"), "root:*:1::::::\n");
    if (end == 0) {
        // The link was set aside and a folder of root's made in its place.
        ASSERT_EQ(lstat("/tmp/lock", &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
    }
}

// What writers that were killed left in a shared folder goes when the next
// one starts: their temporary files and, where the writer works in a
// staging folder, that folder with the files it stages. Nothing of a live
// writer's, of another user's, behind a link or of another name goes.
TEST(DeadTemporaries, FilesAndStagingFoldersOfGoneWritersAreRemovedAndNothingElse)
{
    const pid_t dead = ylib_testing::endedPid();
    const std::string d = std::to_string(dead), self = std::to_string(getpid());
    const std::string file = "/tmp/stage." + d, staged = "/tmp/stage." + d + ".Ab12",
                      crowded = "/tmp/stage." + d + ".Cd34", live = "/tmp/stage." + self + ".Ef56",
                      link = "/tmp/stage." + d + ".Gh78", others = "/tmp/stage." + d + ".Ij90",
                      otherStem = "/tmp/stager." + d + ".Kl12";
    writeFile(file, "half");
    for (const std::string &folder : {staged, crowded, live, otherStem})
        writeFile(folder + "/desc", "staged");
    writeFile(crowded + "/more", "not staged");
    writeFile("/root/target/desc", "root's own");
    ASSERT_EQ(symlink("/root/target", link.c_str()), 0);
    ASSERT_EQ(runAsOtherUser("mkdir " + others + " && echo x > " + others + "/desc"), 0);

    // Without staged names a folder is no temporary of this writer's.
    ylib::shared::RemoveDeadTemporaries("/tmp", "stage");
    EXPECT_FALSE(exists(file));
    EXPECT_TRUE(exists(staged + "/desc"));

    ylib::shared::RemoveDeadTemporaries("/tmp", "stage", {}, {"desc"});
    EXPECT_FALSE(exists(staged));
    EXPECT_TRUE(exists(crowded + "/more")) << "a folder holding more than it stages stays";
    EXPECT_TRUE(exists(live + "/desc"));
    EXPECT_TRUE(exists(link));
    EXPECT_EQ(readFile("/root/target/desc"), "root's own");
    EXPECT_TRUE(exists(others + "/desc"));
    EXPECT_TRUE(exists(otherStem + "/desc"));
}

}  // namespace
