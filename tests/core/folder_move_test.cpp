/*
 * Moves a small source folder to names that are free or already taken, and checks that a refused
 * move changes neither side. A table drives the path form, on one file system and across two; the
 * descriptor form follows, which reports a crossing instead of copying. Each round rebuilds the
 * source, because a successful move takes it away.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/folder_move.h"
#include "testing/support/compare/file_state.h"
#include "testing/support/root/fixture.h"

namespace {

using namespace ylib_testing;


// A folder never lands on or inside what is already at the new name; a
// free name takes it, also across file systems for the path form.
TEST(FolderMove, NeverOntoOrIntoAnExistingEntry)
{
    // A volume of its own, so that a move from here to /tmp crosses file systems.
    ylib_testing::Volume volume("/volume1", 8u << 20);
    struct Case {
        const char *what;
        void (*plant)(const std::string &to);
        std::string to;
        int rc;
    } cases[] = {
        {"free name", [](const std::string &) {}, "/volume1/new", 0},
        {"empty folder", [](const std::string &to) { makeDir(to); }, "/volume1/empty", -1},
        {"folder with content",
         [](const std::string &to) { writeFile(to + "/theirs", "t"); }, "/volume1/full", -1},
        {"file", [](const std::string &to) { writeFile(to, "f"); }, "/volume1/file", -1},
        {"link", [](const std::string &to) { ASSERT_EQ(symlink("/volume1/elsewhere", to.c_str()), 0); },
         "/volume1/link", -1},
        {"free name on another file system", [](const std::string &) {}, "/tmp/moved", 0},
        {"folder on another file system", [](const std::string &to) { makeDir(to); },
         "/tmp/taken", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("/volume1/src/data", "data");
        c.plant(c.to);
        EXPECT_EQ(ylib::MoveFolderNoReplace("/volume1/src", c.to), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(readFile(c.to + "/data"), "data");
            EXPECT_FALSE(exists("/volume1/src"));
        } else {
            // A refusal must leave the source whole and must neither nest it, as to/src, nor merge
            // its content, as to/data.
            EXPECT_EQ(readFile("/volume1/src/data"), "data");
            EXPECT_FALSE(exists(c.to + "/src")) << "nested into what was there";
            EXPECT_FALSE(exists(c.to + "/data"));
        }
        ylib_testing::removeTree("/volume1/src");
    }

    // The descriptor form never copies across file systems.
    writeFile("/volume1/src/data", "data");
    const int dir = open("/volume1", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    // Cleared first, so that EXDEV below can come from this call alone.
    errno = 0;
    EXPECT_EQ(ylib::MoveFolderNoReplaceAt(dir, "src", AT_FDCWD, "/tmp/other"), -1);
    EXPECT_EQ(errno, EXDEV);
    // The refused move left src in place, so the same source can now be moved within its own file
    // system.
    EXPECT_EQ(ylib::MoveFolderNoReplaceAt(dir, "src", dir, "dst"), 0);
    EXPECT_EQ(readFile("/volume1/dst/data"), "data");
    close(dir);
}

} // namespace
