// The core's one way to replace a file: the new file takes the target's
// name whole or not at all, keeps the target's owner and mode, and its
// folder is synced after the rename; a failure anywhere leaves the old file
// as it was and no temporary file beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/atomic_file.h"
#include "testing/support/compare/file_state.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "ylib_error.h"

namespace {
// Its own names: the test sources of this folder share compile units.
namespace file_replace {

using namespace ylib_testing;

constexpr char kFolder[] = "/etc/replace";
constexpr char kTarget[] = "/etc/replace/target.conf";
constexpr char kFixedTemp[] = "/etc/replace/target.conf.tmp";
constexpr char kOld[] = "old content\n";
constexpr char kNew[] = "new content\n";
constexpr char kFrom[] = "/etc/replace/from.conf";

// The names in the folder, sorted: a temporary file left behind shows here.
std::vector<std::string> FolderNames()
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(kFolder)) {
        while (const dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each way a whole new content reaches the target.
using Writer = std::function<int()>;

int ThroughStream(const char *fixedTemp)
{
    ylib::AtomicFile out;
    const int rc = fixedTemp != nullptr ? out.CreateAt(kTarget, fixedTemp) : out.Create(kTarget);
    if (rc != 0)
        return rc;
    if (!ylib::WriteAll(out.Stream(), kNew))
        return YLIB_ERR_WRITE;
    const ylib::Ownership kept = ylib::KeptOwnership(kTarget, 0600);
    return out.Commit(kept.uid, kept.gid, kept.mode);
}

int FinishedElsewhere()
{
    writeFile(kFixedTemp, kNew, 0640, 5, 7);
    return ylib::SyncAndRenameIntoPlace(kFixedTemp, kTarget) == 0 ? 0 : YLIB_ERR_RENAME;
}

struct WriterCase {
    const char *name;
    Writer write;
};

const std::vector<WriterCase> &Writers()
{
    static const std::vector<WriterCase> writers = {
        {"stream, temporary of its own", [] { return ThroughStream(nullptr); }},
        {"stream, fixed temporary name", [] { return ThroughStream(kFixedTemp); }},
        {"file finished by other means", FinishedElsewhere},
    };
    return writers;
}

TEST(FileReplace, TheNewFileKeepsOwnerAndModeAndItsFolderIsSyncedAfterTheRename)
{
    for (const WriterCase &w : Writers()) {
        SCOPED_TRACE(w.name);
        removeTree(kFolder);
        writeFile(kTarget, kOld, 0640, 5, 7);
        ylib_testing::clearTrace();
        ylib_testing::traceSyncs(true);
        EXPECT_EQ(w.write(), 0);
        ylib_testing::traceSyncs(false);
        EXPECT_EQ(readFile(kTarget), kNew);
        struct stat st {};
        ASSERT_EQ(lstat(kTarget, &st), 0);
        EXPECT_EQ(st.st_uid, 5u);
        EXPECT_EQ(st.st_gid, 7u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_TRUE(ylib_testing::folderSyncedAfterRename(ylib_testing::trace(), kTarget));
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"target.conf"});
    }
    // A target that is not there yet is the writer's, with the mode asked for.
    removeTree(kFolder);
    makeDir(kFolder);
    EXPECT_EQ(ThroughStream(nullptr), 0);
    struct stat st {};
    ASSERT_EQ(lstat(kTarget, &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Writes more than a file may hold: the flush of the stream fails.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }
    rlimit old_{};
    sighandler_t oldHandler_;
};

TEST(FileReplace, AFailedReplacementLeavesTheTargetWholeAndNoTemporary)
{
    struct Case {
        const char *name;
        std::function<int()> run;
        int code;
    };
    // Less than the stream buffers, more than the file may hold: the
    // failure shows only when the new file is flushed.
    const std::string big(3000, 'x');
    const std::vector<Case> cases = {
        {"the rename fails",
         [] {
             ylib_testing::addFault({"rename", "*", std::nullopt, 1, EIO});
             return ThroughStream(nullptr);
         },
         YLIB_ERR_RENAME},
        {"the rename of a fixed temporary name fails",
         [] {
             ylib_testing::addFault({"rename", kFixedTemp, std::nullopt, 1, EIO});
             return ThroughStream(kFixedTemp);
         },
         YLIB_ERR_RENAME},
        {"the disk takes less than was written",
         [&big] {
             const FileSizeLimit limit(1024);
             ylib::AtomicFile out;
             if (out.Create(kTarget) != 0)
                 return YLIB_ERR_OPEN;
             EXPECT_TRUE(ylib::WriteAll(out.Stream(), big));
             return out.Commit(0, 0, 0644);
         },
         YLIB_ERR_WRITE},
        {"what was to be renamed is a link, not a finished file",
         [] {
             EXPECT_EQ(symlink("/etc/passwd", kFixedTemp), 0);
             const int rc = ylib::SyncAndRenameIntoPlace(kFixedTemp, kTarget);
             unlink(kFixedTemp);  // the caller's to remove
             return rc;
         },
         -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        removeTree(kFolder);
        writeFile(kTarget, kOld, 0640, 5, 7);
        EXPECT_EQ(c.run(), c.code);
        ylib_testing::clearFaults();
        EXPECT_EQ(readFile(kTarget), kOld);
        EXPECT_EQ(modeOf(kTarget), 0640u);
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"target.conf"});
    }
}

// Data or a new name that may not be on the disk is a failed replacement:
// a failed sync of the new file, or of its folder after the rename, fails
// it as a failed rename does. The target is old or whole and new, and no
// temporary is left; a new file whose name did not last is taken back, so
// that its retry makes it.
TEST(FileReplace, AFailedSyncOfTheFileOrOfItsFolderAfterTheRenameFailsTheReplacement)
{
    struct Case {
        const char *name;
        ylib_testing::Fault fault;
        const char *left;  // what the target holds after
    };
    const std::vector<Case> cases = {
        {"the new file's sync", {.call = "fsync", .nth = 1, .error = EIO}, kOld},
        {"the folder's sync after the rename", {.call = "fsync", .device = kFolder, .error = EIO},
         kNew},
    };
    for (const WriterCase &w : Writers()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            removeTree(kFolder);
            writeFile(kTarget, kOld, 0640, 5, 7);
            ylib_testing::addFault(c.fault);
            EXPECT_NE(w.write(), 0);
            const bool fired = !ylib_testing::failures().empty();
            ylib_testing::clearFaults();
            EXPECT_TRUE(fired);
            EXPECT_EQ(readFile(kTarget), c.left);
            if (std::string(w.name) == "file finished by other means")
                unlink(kFixedTemp);  // the caller's to remove
            EXPECT_EQ(FolderNames(), std::vector<std::string>{"target.conf"});
        }
    }
    // A new file: gone again, and made by the retry.
    removeTree(kFolder);
    makeDir(kFolder);
    ylib_testing::addFault({.call = "fsync", .device = kFolder, .error = EIO});
    EXPECT_EQ(ylib::CreateNewFile(kTarget, kNew), YLIB_ERR_WRITE);
    ylib_testing::clearFaults();
    EXPECT_EQ(FolderNames(), std::vector<std::string>{});
    EXPECT_EQ(ylib::CreateNewFile(kTarget, kNew), 0);
    EXPECT_EQ(readFile(kTarget), kNew);
}

TEST(FileReplace, WhatHoldsANameIsNeverFollowedAndSetAsideOnlyWhenAsked)
{
    // A folder at the target refuses a plain replacement and stays.
    removeTree(kFolder);
    makeDir(kTarget);
    writeFile(kFixedTemp, kNew);
    EXPECT_EQ(ylib::RenameIntoPlace(kFixedTemp, kTarget), -1);
    EXPECT_TRUE(isFolder(kTarget));
    EXPECT_EQ(readFile(kFixedTemp), kNew);
    // Asked to, it is moved aside and the file takes the name.
    EXPECT_EQ(ylib::RenameIntoPlace(kFixedTemp, kTarget, ylib::AtTarget::SetAside), 0);
    EXPECT_EQ(readFile(kTarget), kNew);
    const std::vector<std::string> names = FolderNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].rfind("target.conf.untrusted.", 0), 0u) << names[1];

    // A link or a folder left at a fixed temporary name goes; what the link
    // leads to is never written.
    const struct {
        const char *name;
        std::function<void()> plant;
    } planted[] = {
        {"link", [] { EXPECT_EQ(symlink("/etc/replace/victim", kFixedTemp), 0); }},
        {"folder", [] { makeDir(std::string(kFixedTemp) + "/inside"); }},
    };
    for (const auto &p : planted) {
        SCOPED_TRACE(p.name);
        removeTree(kFolder);
        writeFile(kTarget, kOld);
        writeFile("/etc/replace/victim", "victim\n");
        p.plant();
        EXPECT_EQ(ThroughStream(kFixedTemp), 0);
        EXPECT_EQ(readFile(kTarget), kNew);
        EXPECT_EQ(readFile("/etc/replace/victim"), "victim\n");
        EXPECT_FALSE(exists(kFixedTemp));
    }
}

// A copy leaves what "cp from to" leaves (the source's bytes; an old
// target's owner and mode, a new one's ours with the source's mode under the
// umask), fails where cp fails, and a failure leaves the target as it was.
TEST(FileReplace, ACopyLeavesWhatCpLeavesAndFailsWhereItFails)
{
    const mode_t mask = umask(022);
    struct Case {
        const char *name;
        std::function<void()> setUp;
        int code;
        const char *content;  // at the target afterwards; nullptr: nothing there
        uid_t uid;
        gid_t gid;
        mode_t mode;
    };
    const Case cases[] = {
        {"a new target", [] { writeFile(kFrom, kNew, 0666, 5, 7); }, 0, kNew, geteuid(),
         getegid(), 0644},
        {"over an old target", [] {
             writeFile(kFrom, kNew, 0666, 5, 7);
             writeFile(kTarget, kOld, 0600, 8, 9);
         },
         0, kNew, 8, 9, 0600},
        {"through a link at the source", [] {
             writeFile("/etc/replace/real", kNew, 0750);
             EXPECT_EQ(symlink("real", kFrom), 0);
         },
         0, kNew, geteuid(), getegid(), 0750},
        {"an empty source", [] { writeFile(kFrom, "", 0644); }, 0, "", geteuid(), getegid(), 0644},
        {"no source", [] { writeFile(kTarget, kOld, 0600, 8, 9); }, YLIB_ERR_READ, kOld, 8, 9, 0600},
        {"a folder for a source", [] { makeDir(kFrom); }, YLIB_ERR_READ, nullptr, 0, 0, 0},
        {"a folder at the target", [] {
             writeFile(kFrom, kNew);
             makeDir(std::string(kTarget) + "/inside");
         },
         YLIB_ERR_RENAME, nullptr, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        removeTree(kFolder);
        makeDir(kFolder);
        c.setUp();
        EXPECT_EQ(ylib::CopyFileContent(kFrom, kTarget), c.code);
        if (c.content == nullptr) {
            EXPECT_TRUE(!exists(kTarget) || isFolder(kTarget));
            continue;
        }
        EXPECT_EQ(readFile(kTarget), c.content);
        struct stat st {};
        ASSERT_EQ(lstat(kTarget, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    // No folder for the target: nothing is made.
    removeTree(kFolder);
    writeFile("/etc/from.conf", kNew);
    EXPECT_EQ(ylib::CopyFileContent("/etc/from.conf", "/etc/replace/none/target.conf"),
              YLIB_ERR_OPEN);
    EXPECT_FALSE(exists(kFolder + std::string("/none")));
    umask(mask);
}

}  // namespace file_replace
}  // namespace
