// The calls of newer kernels and their fallbacks: these tests also run as on
// the board's old kernel (the "old_kernel." tests), where every call here
// answers ENOSYS and the fallback does the work.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/internal/kernel_calls.h"
#include "testing/support/compare/file_state.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"

namespace {

using namespace ylib_testing;

struct NamedEntry {
    bool there = false;
    dev_t dev = 0;
    ino_t ino = 0;
    mode_t type = 0;
};

NamedEntry namedEntryAt(const std::string &path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_mode & S_IFMT};
}

// Every kind of entry takes a free name whole, never a taken one, and a
// failed move leaves no entry of its own at the new name.
TEST(KernelCalls, RenameNoReplaceTakesOnlyAFreeName)
{
    ylib_testing::Volume volume("/volume1", 4u << 20);
    using Plant = void (*)(const std::string &);
    const struct Kind {
        const char *what;
        Plant plant;
    } kinds[] = {
        {"file", [](const std::string &p) { writeFile(p, "mine"); }},
        {"folder", [](const std::string &p) { writeFile(p + "/inside", "mine"); }},
        {"link", [](const std::string &p) { ASSERT_EQ(symlink("/nowhere", p.c_str()), 0); }},
        {"fifo", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
    };
    const struct Target {
        const char *what;
        Plant plant; // nullptr: the name is free
        std::string to;
        int err;     // 0: moved
    } targets[] = {
        {"free name", nullptr, "/volume1/new", 0},
        {"name of a file", [](const std::string &p) { writeFile(p, "theirs"); }, "/volume1/new", EEXIST},
        {"name of an empty folder", [](const std::string &p) { makeDir(p); }, "/volume1/new", EEXIST},
        {"free name on another file system", nullptr, "/tmp/new", EXDEV},
        {"missing folder", nullptr, "/volume1/none/new", ENOENT},
    };
    for (const Kind &k : kinds) {
        for (const Target &t : targets) {
            SCOPED_TRACE(std::string(k.what) + " onto " + t.what);
            const std::string from = "/volume1/old";
            k.plant(from);
            if (t.plant)
                t.plant(t.to);
            const NamedEntry before = namedEntryAt(from);
            const NamedEntry taken = namedEntryAt(t.to);
            errno = 0;
            const int rc = ylib::RenameNoReplaceAt(AT_FDCWD, from.c_str(), AT_FDCWD, t.to.c_str());
            const int err = errno;
            if (t.err == 0) {
                EXPECT_EQ(rc, 0) << std::strerror(err);
                const NamedEntry after = namedEntryAt(t.to);
                EXPECT_TRUE(after.there && after.ino == before.ino && after.type == before.type)
                    << "the new name is not the old entry";
                EXPECT_FALSE(exists(from));
            } else {
                EXPECT_EQ(rc, -1);
                EXPECT_EQ(err, t.err) << std::strerror(err);
                const NamedEntry still = namedEntryAt(from);
                EXPECT_TRUE(still.there && still.ino == before.ino) << "the old entry moved";
                const NamedEntry now = namedEntryAt(t.to);
                EXPECT_EQ(now.there, taken.there) << "an entry was left at the new name";
                EXPECT_EQ(now.ino, taken.ino);
                if (std::string(k.what) == "folder") {
                    EXPECT_EQ(readFile(from + "/inside"), "mine");
                }
            }
            ylib_testing::removeTree(from);
            ylib_testing::removeTree(t.to);
        }
    }
    // A missing entry moves nowhere.
    EXPECT_EQ(ylib::RenameNoReplaceAt(AT_FDCWD, "/volume1/gone", AT_FDCWD, "/volume1/new"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(exists("/volume1/new"));
}

// Whether this kernel answers renameat2 (no: the fallback does the work).
bool HasRenameat2()
{
    return syscall(SYS_renameat2, -1, "", -1, "", 0) == 0 || errno != ENOSYS;
}

// The fallback killed between its two steps (after the link, before the old
// name's removal; after the placeholder, before the rename over it) leaves
// the new name taken by its own entry: the call asked again takes the name
// all the same and ends as one unbroken call. A taken name stays refused.
TEST(KernelCalls, RenameNoReplaceKilledBetweenItsStepsIsFinishedByTheRetry)
{
    if (HasRenameat2())
        GTEST_SKIP() << "the kernel renames in one step: the fallback runs as on the old kernel";
    ylib_testing::Volume volume("/volume1", 4u << 20);
    const std::string from = "/volume1/old", to = "/volume1/new";
    // The fallback's calls on the old name: renameat2 (refused), then the
    // link's removal or the rename over the placeholder.
    const struct Case {
        const char *what;
        bool folder;
        bool linksRefused; // the new name's file system has no hard links
        Fault kill;
    } cases[] = {
        {"file", false, false, {.call = "unlink", .device = from, .error = -SIGKILL}},
        {"folder", true, false, {.call = "rename", .device = from, .nth = 2, .error = -SIGKILL}},
        {"file where links are refused", false, true,
         {.call = "rename", .device = from, .nth = 2, .error = -SIGKILL}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folder)
            writeFile(from + "/inside", "mine");
        else
            writeFile(from, "mine");
        const NamedEntry before = namedEntryAt(from);
        if (c.linksRefused)
            addFault({.call = "link", .device = to, .nth = 0, .error = EPERM});
        addFault(c.kill);
        const int end = inChild([&] {
            return ylib::RenameNoReplaceAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()) == 0 ? 0 : 1;
        });
        EXPECT_EQ(end, 128 + SIGKILL) << "the fallback was not killed between its steps";
        EXPECT_TRUE(exists(to)) << "the first step left nothing at the new name";
        clearFaults();
        if (c.linksRefused)
            addFault({.call = "link", .device = to, .nth = 0, .error = EPERM});

        EXPECT_EQ(ylib::RenameNoReplaceAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()), 0)
            << std::strerror(errno);
        clearFaults();
        const NamedEntry after = namedEntryAt(to);
        EXPECT_TRUE(after.there && after.ino == before.ino && after.type == before.type)
            << "the new name is not the old entry";
        EXPECT_FALSE(exists(from));
        EXPECT_EQ(readFile(c.folder ? to + "/inside" : to), "mine");
        ylib_testing::removeTree(to);
    }
    // What no fallback of ours leaves keeps its name: an entry with
    // permission bits, another user's bare one, a bare one with content.
    const struct Taken {
        const char *what;
        bool folder;
        void (*plant)(const std::string &);
    } taken[] = {
        {"empty file of mode 0600", false, [](const std::string &p) { writeFile(p, "", 0600); }},
        {"bare empty file of another user", false,
         [](const std::string &p) { writeFile(p, "", 0, 1000, 1000); }},
        {"bare file with content", false, [](const std::string &p) { writeFile(p, "theirs", 0); }},
        {"bare empty folder of another user", true, [](const std::string &p) { makeDir(p, 0, 1000, 1000); }},
        {"bare folder with content", true,
         [](const std::string &p) {
             writeFile(p + "/theirs", "theirs");
             makeDir(p, 0);
         }},
    };
    for (const Taken &t : taken) {
        SCOPED_TRACE(t.what);
        writeFile(t.folder ? from + "/inside" : from, "mine");
        t.plant(to);
        const NamedEntry there = namedEntryAt(to);
        addFault({.call = "link", .device = to, .nth = 0, .error = EPERM});
        errno = 0;
        EXPECT_EQ(ylib::RenameNoReplaceAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()), -1);
        EXPECT_EQ(errno, EEXIST) << std::strerror(errno);
        clearFaults();
        EXPECT_EQ(readFile(t.folder ? from + "/inside" : from), "mine");
        EXPECT_EQ(namedEntryAt(to).ino, there.ino);
        ylib_testing::removeTree(from);
        ylib_testing::removeTree(to);
    }
}

// The file reads back what was written after a seek, has no name anyone
// could open, and is not handed to programs.
TEST(KernelCalls, MemoryFileHasNoNameAndReadsBack)
{
    const ylib::UniqueFd fd = ylib::MemoryFile("probe");
    ASSERT_TRUE(fd.Valid()) << std::strerror(errno);
    const std::string text = "pass phrase\n";
    ASSERT_EQ(write(fd.Get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(lseek(fd.Get(), 0, SEEK_SET), 0);
    std::string back(text.size(), '\0');
    ASSERT_EQ(read(fd.Get(), back.data(), back.size()), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(back, text);
    struct stat st {};
    ASSERT_EQ(fstat(fd.Get(), &st), 0);
    EXPECT_EQ(st.st_nlink, 0u) << "the file has a name";
    EXPECT_NE(fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC, 0);
}

// In a child, as between fork and exec: the standard descriptors stay,
// every other goes, a high one included.
TEST(KernelCalls, CloseFromClosesEveryDescriptorAbove)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int low = open("/dev/null", O_RDONLY);
        const int high = dup2(low, 900);
        if (low < 3 || high != 900)
            _exit(2);
        ylib::CloseFrom(3);
        const bool closed = fcntl(low, F_GETFD) == -1 && fcntl(high, F_GETFD) == -1;
        const bool kept = fcntl(0, F_GETFD) != -1 && fcntl(2, F_GETFD) != -1;
        _exit(closed && kept ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a descriptor stayed open or a standard one closed";
}

TEST(KernelCalls, RandomBytesFillTheWholeBuffer)
{
    // Two draws of 64 bytes come out alike only if neither was filled.
    std::vector<unsigned char> a(64, 0), b(64, 0);
    ASSERT_TRUE(ylib::RandomBytes(a.data(), a.size())) << std::strerror(errno);
    ASSERT_TRUE(ylib::RandomBytes(b.data(), b.size())) << std::strerror(errno);
    EXPECT_NE(a, b);
    EXPECT_TRUE(ylib::RandomBytes(nullptr, 0));
}

} // namespace
