// The descriptor walks that change or remove trees others can write: they
// never leave the tree's mount (bind mounts of the same file system
// included), and a deep tree costs memory by its depth.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/tree_remove.h"
#include "core/internal/tree_walk.h"
#include "testing/support/compare/file_state.h"
#include "testing/support/root/fixture.h"

namespace {

using namespace ylib_testing;

// Peak resident memory of this process, in KiB.
long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// A chain of folders depth deep below path, each name 200 characters,
// with a 0600 file at the bottom.
void MakeDeep(const std::string &path, int depth)
{
    makeDir(path);
    ylib::UniqueFd at(open(path.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(at.Valid());
    const std::string name(200, 'd');
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(mkdirat(at.Get(), name.c_str(), 0700), 0) << i;
        at.Reset(openat(at.Get(), name.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_TRUE(at.Valid()) << i;
    }
    ylib::UniqueFd file(openat(at.Get(), "bottom", O_WRONLY | O_CREAT | O_EXCL, 0600));
    ASSERT_TRUE(file.Valid());
}

// The mode of the file at the bottom of such a chain; 0 when it is gone.
mode_t BottomMode(const std::string &path, int depth)
{
    ylib::UniqueFd at(open(path.c_str(), O_RDONLY | O_DIRECTORY));
    const std::string name(200, 'd');
    for (int i = 0; i < depth && at.Valid(); ++i)
        at.Reset(openat(at.Get(), name.c_str(), O_RDONLY | O_DIRECTORY));
    struct stat st {};
    if (!at.Valid() || fstatat(at.Get(), "bottom", &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    return st.st_mode & 07777;
}

TEST(TreeWalk, ATwoThousandDeepTreeIsChangedAndRemovedInBoundedMemory)
{
    constexpr int kDepth = 2000;
    MakeDeep("/volume1/deep", kDepth);
    const long before = PeakKiB();
    {
        ylib::UniqueFd root(open("/volume1/deep", ylib::tree::kFolderOpen));
        ASSERT_TRUE(root.Valid());
        EXPECT_TRUE(ylib::tree::ChangeModesAt(root.Get(), "/volume1/deep", 0755));
    }
    EXPECT_EQ(BottomMode("/volume1/deep", kDepth), 0755u);
    EXPECT_TRUE(ylib::tree::RemoveTree("/volume1/deep"));
    EXPECT_FALSE(targetExists("/volume1/deep"));
    // Each level's whole path kept would be 400 MB at this depth; the walk
    // needs well under a megabyte. The bound leaves room for a sanitizer's
    // quarantine of freed blocks.
    EXPECT_LT(PeakKiB() - before, 128 * 1024) << "KiB more at the peak";
}

// A share that holds a bind mount of a root folder and one of a root file
// over one of its own files: walks that change or remove the share change
// nothing of either.
class BindMounts : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeDir("/etc/tdir", 0700);
        writeFile("/etc/tdir/f", "root's", 0600);
        writeFile("/etc/tfile", "root's file", 0600);
        makeDir("/volume1/share/sub/mnt", 0700);
        writeFile("/volume1/share/sub/over", "share's", 0600);
        writeFile("/volume1/share/sub/plain", "share's", 0600);
        ASSERT_EQ(run({"mount", "--bind", "/etc/tdir", "/volume1/share/sub/mnt"}).status, 0);
        ASSERT_EQ(run({"mount", "--bind", "/etc/tfile", "/volume1/share/sub/over"}).status, 0);
    }

    void ExpectOutsideUnchanged()
    {
        EXPECT_EQ(modeOf("/etc/tdir"), 0700u);
        EXPECT_EQ(modeOf("/etc/tdir/f"), 0600u);
        EXPECT_EQ(readFile("/etc/tdir/f"), "root's");
        EXPECT_EQ(modeOf("/etc/tfile"), 0600u);
        EXPECT_EQ(readFile("/etc/tfile"), "root's file");
    }
};

TEST_F(BindMounts, AModeChangeStaysOnTheTreesMount)
{
    ylib::UniqueFd root(open("/volume1/share", ylib::tree::kFolderOpen));
    ASSERT_TRUE(root.Valid());
    ylib::tree::ChangeModesAt(root.Get(), "/volume1/share", 0777);
    EXPECT_EQ(modeOf("/volume1/share/sub"), 0777u);
    EXPECT_EQ(modeOf("/volume1/share/sub/plain"), 0777u);
    ExpectOutsideUnchanged();
    std::vector<std::string> walked;
    EXPECT_TRUE(ylib::tree::ForEachFolderAt(root.Get(), "/volume1/share", [&](const ylib::tree::Folder &f) {
        walked.push_back(f.path);
        return true;
    }));
    EXPECT_EQ(walked, std::vector<std::string>{"/volume1/share/sub"});
}

TEST_F(BindMounts, ARemovalLeavesWhatIsMountedInTheTreeWhole)
{
    // The mount point itself is no folder of the share to remove.
    EXPECT_FALSE(ylib::tree::RemoveTree("/volume1/share/sub/mnt"));
    ExpectOutsideUnchanged();
    EXPECT_FALSE(ylib::tree::RemoveTree("/volume1/share"));
    ExpectOutsideUnchanged();
    EXPECT_FALSE(targetExists("/volume1/share/sub/plain"));
    ASSERT_EQ(run({"umount", "/volume1/share/sub/mnt"}).status, 0);
    ASSERT_EQ(run({"umount", "/volume1/share/sub/over"}).status, 0);
    EXPECT_TRUE(ylib::tree::RemoveTree("/volume1/share/"));
    EXPECT_FALSE(targetExists("/volume1/share"));
    ExpectOutsideUnchanged();
}

}  // namespace
