// The folder state a sweep compares at every point: a file it has read
// before and that changed since, in any way, is seen as it is now.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/support/fixtures/old_tree.h"
#include "testing/support/root/fixture.h"

namespace {

using namespace ylib_testing;

// A file of the host's /etc below the throw-away root, unchanged for long:
// the kind a sweep reads at every point.
std::string SettledFile()
{
    for (const auto &[path, e] : ylib_testing::state({"/etc"})) {
        struct stat st {};
        if (e.kind == 'f' && e.body.size() >= 2 && lstat(path.c_str(), &st) == 0 &&
            st.st_ctime + 10 < time(nullptr) && access(path.c_str(), W_OK) == 0)
            return path;
    }
    return "";
}

TEST(OldTreeState, AFileChangedSinceAnEarlierReadIsSeenAsItIsNow)
{
    struct Case {
        const char *what;
        std::function<void(const std::string &, const std::string &)> change;
    };
    const Case cases[] = {
        // The same size, so only the bytes tell.
        {"rewritten in place",
         [](const std::string &path, const std::string &body) {
             std::string other = body;
             other[0] = other[0] == 'x' ? 'y' : 'x';
             ylib_testing::writeFile(path, other, 0644);
         }},
        {"replaced by a rename",
         [](const std::string &path, const std::string &body) {
             std::string other = body;
             other[1] = other[1] == 'x' ? 'y' : 'x';
             ylib_testing::writeFile(path + ".new", other, 0644);
             ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
         }},
        {"given another mode", [](const std::string &path,
                                  const std::string &) { ASSERT_EQ(chmod(path.c_str(), 0600), 0); }},
        {"given another owner",
         [](const std::string &path, const std::string &) {
             ASSERT_EQ(chown(path.c_str(), 1, 1), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = SettledFile();
        ASSERT_NE(path, "");
        // Read twice: the second read may answer from the first.
        ylib_testing::state({"/etc"});
        const ylib_testing::Entry before = ylib_testing::state({"/etc"}).at(path);
        c.change(path, before.body);
        const ylib_testing::Entry after = ylib_testing::state({"/etc"}).at(path);
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_FALSE(after == before);
        EXPECT_EQ(after.body, readFile(path));
        EXPECT_EQ(after.mode, st.st_mode & 07777);
        EXPECT_EQ(after.uid, st.st_uid);
    }
}

}  // namespace
