// The backup programs' folder in /tmp and the share working list in it: a
// link, a FIFO, another user's file or folder planted there is never
// followed, never waited on and never trusted; the marks go into a list of
// root's inside a folder of root's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/support/fixture.h"
#include "testing/support/planting.h"
#include "testing/support/shared_path_cases.h"
#include "ylib_file.h"
#include "ylib_list.h"
#include "zelk_backup.h"

namespace {

using namespace ylib_testing;

std::string RootsWith(const char *path, bool folder, mode_t mode)
{
    struct stat st {};
    if (lstat(path, &st) != 0 || (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) ||
        st.st_uid != 0 || (st.st_mode & 07777) != mode)
        return std::string(path) + " is not a " + (folder ? "folder" : "file") +
               " of root's with the mode it should have";
    return {};
}

long MarkMusic()
{
    YLIBSZLIST *list = YLIBCSzListAlloc(1024);
    YLIBCSzListPush(&list, "music");
    const long r = ZELKCheckIfShareRestoring(list);
    YLIBCSzListFree(list);
    return r;
}

std::string MarkedInRootsList()
{
    if (std::string wrong = RootsWith(ZELK_BKP_TMP_DIR, true, 0755); !wrong.empty())
        return wrong;
    if (std::string wrong = RootsWith(ZELK_BKP_SHARE_WORKING_LIST, false, 0644); !wrong.empty())
        return wrong;
    char value[32] = "";
    const std::string key = std::to_string(getpid());
    if (YLIBCFileGetSectionValue(ZELK_BKP_SHARE_WORKING_LIST, "music", key.c_str(), value,
                                 sizeof value) != 0 ||
        std::string(value) != ZELK_BKP_MARK_BACKINGUP)
        return "the list does not hold this process's mark";
    return {};
}

long MakeWorkFolder()
{
    char *path = ZELKBkpTmpDirCreate();
    if (path == nullptr)
        return -1;
    const bool where = std::string(path) == "/tmp/backup/" + std::to_string(getpid());
    std::free(path);
    return where ? 0 : -2;
}

std::string WorkFolderInRootsFolder()
{
    if (std::string wrong = RootsWith(ZELK_BKP_TMP_DIR, true, 0755); !wrong.empty())
        return wrong;
    struct stat st {};
    const std::string work = "/tmp/backup/" + std::to_string(getpid());
    if (lstat(work.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0)
        return work + " is not a folder of root's";
    return {};
}

struct Row {
    const char *name;
    const char *listed;  // the kSharedPaths row it covers
    const char *planted;
    std::function<long()> operation;
    std::function<std::string()> after;
};

const std::vector<Row> &Rows()
{
    static const std::vector<Row> rows = {
        {"FolderBeforeAMark", ZELK_BKP_TMP_DIR, ZELK_BKP_TMP_DIR, MarkMusic, MarkedInRootsList},
        {"FolderBeforeAWorkFolder", ZELK_BKP_TMP_DIR, ZELK_BKP_TMP_DIR, MakeWorkFolder,
         WorkFolderInRootsFolder},
        // Planting the list makes its folder nobody's as well: that folder
        // is set aside whole.
        {"WorkingList", ZELK_BKP_SHARE_WORKING_LIST, ZELK_BKP_SHARE_WORKING_LIST, MarkMusic,
         MarkedInRootsList},
    };
    return rows;
}

class BackupSharedPath : public ::testing::TestWithParam<std::tuple<std::size_t, Plant>> {};

TEST_P(BackupSharedPath, FollowsAndTrustsNothingPlanted)
{
    const Row &row = Rows()[std::get<0>(GetParam())];
    const Planted planted = plantAsOtherUser(row.planted, std::get<1>(GetParam()));
    const ChildEnd end = endsWithin([&] {
        const long r = row.operation();
        return r != 0 ? r : (row.after().empty() ? 0L : -10L);
    });
    ASSERT_TRUE(end.finished) << "held up or died";
    EXPECT_EQ(end.result, 0) << "code 0x" << std::hex << end.code;
    EXPECT_EQ(followedOrTrusted(planted), "");
}

std::string CaseName(const ::testing::TestParamInfo<BackupSharedPath::ParamType> &info)
{
    return plantCaseName(Rows()[std::get<0>(info.param)].name, std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Plants, BackupSharedPath,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 3),
                                            ::testing::ValuesIn(kAllPlants)),
                         CaseName);

// The backup rows of the shared list are the ones tested here; the
// notification files of the services have tests of their own.
TEST(BackupSharedPaths, EveryBackupPathHasARow)
{
    ASSERT_EQ(Rows().size(), 3u);  // the Range above
    std::vector<std::string> tested;
    for (const Row &row : Rows())
        tested.emplace_back(row.listed);
    const std::vector<std::string> others = untestedSharedPaths("services", tested);
    for (const std::string &path : others)
        EXPECT_NE(path.rfind(ZELK_BKP_TMP_DIR, 0), 0u) << path << " has no row";
    for (const std::string &path : tested)
        EXPECT_EQ(std::count(others.begin(), others.end(), path), 0) << path << " is not listed";
}

}  // namespace
