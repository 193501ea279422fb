// The stand-in library as every test meets it: loaded by default, invisible
// for the calls it does not emulate, answering and tracing the ones it does
// (also in child programs started with an empty environment), and failing the
// chosen try of a chosen call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "testing/preload/control.h"
#include "testing/support/root/child.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_disks.h"

namespace {


// A call's result and the errno it left (0 on success).
struct Outcome {
    long result;
    int error;
    bool operator==(const Outcome &) const = default;
};

Outcome outcome(const std::function<long()> &call)
{
    errno = 0;
    const long result = call();
    return {result, result == -1 ? errno : 0};
}

std::ostream &operator<<(std::ostream &out, const Outcome &o)
{
    return out << o.result << " (errno " << o.error << ")";
}

class Standin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ylib_testing::loaded());
        ASSERT_EQ(pipe2(pipe_, O_CLOEXEC), 0);
        ASSERT_EQ(write(pipe_[1], "abc", 3), 3);
        ylib_testing::writeFile(target_, "");
        ylib_testing::writeFile(other_, "");
        targetFd_ = open(target_.c_str(), O_RDWR | O_CLOEXEC);
        otherFd_ = open(other_.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(targetFd_, 0);
        ASSERT_GE(otherFd_, 0);
    }
    void TearDown() override
    {
        for (int fd : {pipe_[0], pipe_[1], targetFd_, otherFd_})
            close(fd);
    }

    long unread()
    {
        int n = -1;
        return ioctl(pipe_[0], FIONREAD, &n) == 0 ? n : -1;
    }

    int pipe_[2] = {-1, -1};
    const std::string target_ = "/volume1/a folder/target";
    const std::string other_ = "/tmp/other";
    int targetFd_ = -1;
    int otherFd_ = -1;
};

TEST_F(Standin, CallsItDoesNotEmulateReachTheKernelUntouched)
{
    termios tio;
    const struct {
        const char *name;
        std::function<long()> call;
        Outcome expected;
    } cases[] = {
        {"ioctl FIONREAD", [&] { return unread(); }, {3, 0}},
        {"ioctl TCGETS on a file", [&] { return ioctl(otherFd_, TCGETS, &tio); }, {-1, ENOTTY}},
        {"fcntl F_GETFD", [&] { return fcntl(pipe_[0], F_GETFD); }, {FD_CLOEXEC, 0}},
        {"fcntl F_GETFL", [&] { return fcntl(otherFd_, F_GETFL) & O_ACCMODE; }, {O_RDWR, 0}},
        {"syscall getpid", [] { return syscall(SYS_getpid); }, {getpid(), 0}},
        {"syscall close -1", [] { return syscall(SYS_close, -1); }, {-1, EBADF}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(outcome(c.call), c.expected) << c.name;
    EXPECT_TRUE(ylib_testing::trace().empty());
}

TEST_F(Standin, EmulatedCallsAnswerWithoutTheKernelAndAreTraced)
{
    struct timezone zoneBefore{}, zoneAfter{};
    timeval now{};
    ASSERT_EQ(gettimeofday(&now, &zoneBefore), 0);
    const timeval tomorrow{now.tv_sec + 86400, 0};
    const struct timezone taipei{-480, 0};
    const struct timezone beyond{16 * 60, 0};

    EXPECT_EQ(outcome([&] { return settimeofday(&tomorrow, &taipei); }), (Outcome{0, 0}));
    EXPECT_EQ(outcome([&] { return settimeofday(nullptr, &beyond); }), (Outcome{-1, EINVAL}));
    for (int command = 15; command <= 18; ++command) // 0x5a as a pointer would be EFAULT here
        EXPECT_EQ(outcome([&] { return fcntl(targetFd_, command, 0x5a); }), (Outcome{0, 0}));
    // A child with no environment sees the same stand-in.
    const auto child = ylib_testing::run(
        {"/usr/bin/env", "-i", "/usr/bin/python3", "-c", "import fcntl; fcntl.fcntl(0, 16, 7)"});
    EXPECT_EQ(child.status, 0) << child.err;

    ASSERT_EQ(gettimeofday(&now, &zoneAfter), 0);
    EXPECT_EQ(zoneAfter.tz_minuteswest, zoneBefore.tz_minuteswest);
    EXPECT_LT(now.tv_sec, tomorrow.tv_sec - 3600);

    const std::string when = "tv=" + std::to_string(tomorrow.tv_sec) + ".000000";
    const struct {
        const char *call;
        std::string device;
        unsigned long request;
        std::string detail;
        long result;
        int error;
    } expected[] = {
        {"settimeofday", "-", 0, when + " tz=-480,0", 0, 0},
        {"settimeofday", "-", 0, "tv=null tz=960,0", -1, EINVAL},
        {"fcntl", target_, 15, "arg=0x5a", 0, 0},
        {"fcntl", target_, 16, "arg=0x5a", 0, 0},
        {"fcntl", target_, 17, "arg=0x5a", 0, 0},
        {"fcntl", target_, 18, "arg=0x5a", 0, 0},
        {"fcntl", "/dev/null", 16, "arg=0x7", 0, 0},
    };
    const auto trace = ylib_testing::trace();
    ASSERT_EQ(trace.size(), std::size(expected));
    for (size_t i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE("trace line " + std::to_string(i + 1));
        EXPECT_EQ(trace[i].call, expected[i].call);
        EXPECT_EQ(trace[i].device, expected[i].device);
        EXPECT_EQ(trace[i].request, expected[i].request);
        EXPECT_EQ(trace[i].detail, expected[i].detail);
        EXPECT_EQ(trace[i].result, expected[i].result);
        EXPECT_EQ(trace[i].error, expected[i].error);
    }
}

TEST_F(Standin, InjectedFaultFailsTheChosenTryOnly)
{
    const timeval epoch{0, 0};
    FILE *stream = fopen(other_.c_str(), "a");
    ASSERT_NE(stream, nullptr);
    const struct {
        const char *name;
        ylib_testing::Fault fault;
        std::function<long()> call;
        std::vector<Outcome> expected;
    } cases[] = {
        {"second archive-bit call on one file",
         {.call = "fcntl", .device = target_, .request = 15, .nth = 2, .error = EIO},
         [&] { return fcntl(targetFd_, 15, 1); },
         {{0, 0}, {-1, EIO}, {0, 0}}},
        {"every FIONREAD, a call the stand-in passes on",
         {.call = "ioctl", .request = FIONREAD, .nth = 0, .error = ENODEV},
         [&] { return unread(); },
         {{-1, ENODEV}, {-1, ENODEV}}},
        {"the first clock setting",
         {.call = "settimeofday", .nth = 1, .error = EPERM},
         [&] { return settimeofday(&epoch, nullptr); },
         {{-1, EPERM}, {0, 0}}},
        {"FIONREAD on one file by its name, a call no emulation takes",
         {.call = "ioctl", .device = other_, .request = FIONREAD, .nth = 1, .error = EIO},
         [&] {
             int n = -1;
             return ioctl(otherFd_, FIONREAD, &n);
         },
         {{-1, EIO}, {0, 0}}},
        {"the first sync of one file",
         {.call = "fsync", .device = target_, .nth = 1, .error = EIO},
         [&] { return fsync(targetFd_); },
         {{-1, EIO}, {0, 0}}},
        {"the first sync of a file whose path begins so (a temporary's random name)",
         {.call = "fsync", .device = "/volume1/a folder/tar*", .nth = 1, .error = EIO},
         [&] { return fsync(targetFd_); },
         {{-1, EIO}, {0, 0}}},
        {"every sync of a folder",
         {.call = "fsync", .device = "/tmp", .nth = 0, .error = EIO},
         [] {
             const int folder = open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             const long r = fdatasync(folder);
             const int error = errno;
             close(folder);
             errno = error;
             return r;
         },
         {{-1, EIO}, {-1, EIO}}},
        // The C library writes a stream through a call of its own: the
        // flush is the write a full disk fails.
        {"the second flush of a stream's writes to one file",
         {.call = "write", .device = other_, .nth = 2, .error = ENOSPC},
         [&] {
             clearerr(stream);
             fputs("x", stream);
             return static_cast<long>(fflush(stream));
         },
         {{0, 0}, {-1, ENOSPC}, {0, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ylib_testing::clearFaults();
        ylib_testing::clearTrace();
        ylib_testing::addFault(c.fault);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(outcome(c.call), c.expected[i]) << "try " << i + 1;
        const auto trace = ylib_testing::trace();
        const auto failed = [](const Outcome &o) { return o.error != 0; };
        const auto faulted = [](const ylib_testing::TraceEntry &e) { return e.detail == "fault"; };
        EXPECT_EQ(std::count_if(trace.begin(), trace.end(), faulted),
                  std::count_if(c.expected.begin(), c.expected.end(), failed));
    }
    fclose(stream);
    // What the failed flush held is lost, as on a full disk.
    EXPECT_EQ(ylib_testing::readFile(other_), "xx");
    // A rule of a change's own calls counts none outside a sweep's run.
    ylib_testing::clearFaults();
    ylib_testing::addFault({.call = "fsync", .nth = 0, .error = EIO, .own = true});
    EXPECT_EQ(outcome([&] { return fsync(targetFd_); }), (Outcome{0, 0}));
    // The rule for one file leaves another alone.
    ylib_testing::clearFaults();
    ylib_testing::addFault({.call = "fcntl", .device = target_, .nth = 0, .error = EIO});
    EXPECT_EQ(outcome([&] { return fcntl(otherFd_, 15, 1); }), (Outcome{0, 0}));
    EXPECT_EQ(outcome([&] { return fcntl(targetFd_, 15, 1); }), (Outcome{-1, EIO}));
    // So does the rule for the paths that begin so.
    ylib_testing::clearFaults();
    ylib_testing::addFault({.call = "fsync", .device = "/volume1/*", .nth = 0, .error = EIO});
    EXPECT_EQ(outcome([&] { return fsync(otherFd_); }), (Outcome{0, 0}));
    EXPECT_EQ(outcome([&] { return fsync(targetFd_); }), (Outcome{-1, EIO}));

    // Tries are counted across processes: the second one, made by a child, fails.
    ylib_testing::clearFaults();
    ylib_testing::addFault({.call = "fcntl", .request = 16, .nth = 2, .error = EBUSY});
    EXPECT_EQ(outcome([&] { return fcntl(otherFd_, 16, 0); }), (Outcome{0, 0}));
    const auto child = ylib_testing::run(
        {"/usr/bin/python3", "-c", "import fcntl\ntry:\n fcntl.fcntl(0, 16, 0)\n"
                                   "except OSError as e:\n print(e.errno)"});
    EXPECT_EQ(child.out, std::to_string(EBUSY) + "\n") << child.err;
}

// A rule misread as none would inject nothing, and a test built on it
// would pass without its fault: a line that is no rule stops the program
// that reads it, naming the line, and the test side refuses to write one.
TEST_F(Standin, ALineThatIsNoRuleStopsItsReaderAndNamesTheLine)
{
    const char *const lines[] = {
        "rename * * 1 5\n",                 // five fields, as older rules were
        "rename * * 1 5 any write\n",       // an arming call without its request
        "fsnyc * * 1 5 any\n",              // a call no rule counts
        "rename * 0x1z 1 5 any\n",          // a request that is no number
        "rename * * first 5 any\n",         // a count that is no number
        "rename * * 1 5 some\n",            // callers that are none of the three
    };
    // Each line is read in a child of the test, which stops with it; the
    // test waits for it with no call the stand-in looks at (it would stop
    // too), and clears the rules before its next.
    const std::string said = "/tmp/rule_reader.err";
    const auto readBy = [&](const std::string &rules) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (err < 0 || dup2(err, 2) != 2)
                _exit(100);
            ylib_testing::writeFile(ZELK_STANDIN_FAULTS, rules);
            ylib_testing::controlChanged();
            _exit(rename(other_.c_str(), (other_ + ".moved").c_str()) == 0 ? 0 : errno);
        }
        int status = 0;
        bool ended = false;
        for (int tries = 0; child > 0 && !ended && tries < 1000; ++tries) {
            ended = waitpid(child, &status, WNOHANG) == child;
            const timespec pause{0, 10 * 1000 * 1000};
            if (!ended)
                nanosleep(&pause, nullptr);
        }
        if (child > 0 && !ended) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        ylib_testing::clearFaults();
        if (!ended)
            return -1;
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(readBy(line), 128 + SIGABRT);
        std::string named(line);
        named.pop_back();
        const std::string err = ylib_testing::readFile(said);
        EXPECT_NE(err.find("not a rule: \"" + named + "\""), std::string::npos) << err;
    }
    EXPECT_THROW(ylib_testing::addFault({.call = "fsnyc", .error = EIO}), ylib_testing::FixtureError);
    EXPECT_THROW(ylib_testing::addFault({.call = "write", .error = EIO, .helpers = true, .own = true}),
                 ylib_testing::FixtureError);
    // A well-formed rule after an empty line is read as before.
    EXPECT_EQ(readBy("\nrename * * 1 13 any\n"), EACCES);
}

// The descriptors of this process that are the trace.
std::vector<int> traceDescriptors()
{
    std::vector<int> fds;
    for (int fd = 0; fd < 1024; ++fd) {
        char target[256];
        const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target,
                                   sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == "/run/standin/trace")
            fds.push_back(fd);
    }
    return fds;
}

// Whatever the program does with its descriptors between two lines, every
// line still reaches the trace, and no file of the program's own gets one;
// a new trace, removed by the test or by a program, gets the lines after.
TEST_F(Standin, TraceLinesReachTheTraceWhateverTheProgramDoesWithItsDescriptors)
{
    const std::string own = "/tmp/own file";
    std::vector<int> programs; // numbers the test gave to descriptors of its own
    const auto traced = [&](int arg) { return fcntl(targetFd_, 16, arg); };
    const auto details = [] {
        std::vector<std::string> seen;
        for (const auto &e : ylib_testing::trace())
            seen.push_back(e.detail);
        return seen;
    };
    const struct {
        const char *name;
        std::function<void()> between;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing", [] {}, {"arg=0x1", "arg=0x2"}},
        {"the trace's descriptor closed, as a child closes all before it starts a program",
         [] {
             for (int fd : traceDescriptors())
                 close(fd);
         },
         {"arg=0x1", "arg=0x2"}},
        {"its number given to a file of the program's own",
         [&] {
             const int mine = open(own.c_str(), O_RDWR | O_CLOEXEC);
             for (int fd : traceDescriptors())
                 programs.push_back(dup2(mine, fd));
             close(mine);
         },
         {"arg=0x1", "arg=0x2"}},
        {"its number given to the program's own read-only descriptor of the trace",
         [&] {
             const int mine = open("/run/standin/trace", O_RDONLY | O_CLOEXEC);
             for (int fd : traceDescriptors())
                 if (fd != mine)
                     programs.push_back(dup2(mine, fd));
             close(mine);
         },
         {"arg=0x1", "arg=0x2"}},
        {"the trace removed", [] { ylib_testing::clearTrace(); }, {"arg=0x2"}},
        {"the trace removed by a program",
         [] { ASSERT_EQ(ylib_testing::run({"/bin/rm", "-f", "/run/standin/trace"}).status, 0); },
         {"arg=0x2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ylib_testing::clearTrace();
        ylib_testing::writeFile(own, "");
        ASSERT_EQ(traced(1), 0);
        c.between();
        ASSERT_EQ(traced(2), 0);
        EXPECT_EQ(details(), c.expected);
        EXPECT_EQ(ylib_testing::readFile(own), "");
        for (int fd : programs)
            close(fd);
        programs.clear();
        // The descriptor is never handed on to a program.
        for (int fd : traceDescriptors())
            EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << fd;
        const auto child = ylib_testing::run({"/bin/ls", "-l", "/proc/self/fd/"});
        EXPECT_EQ(child.out.find("/run/standin/trace"), std::string::npos) << child.out;
    }

    // Forked processes share the descriptor they inherit: their lines come
    // whole, each process's in its order.
    ylib_testing::clearTrace();
    ASSERT_EQ(traced(0), 0);
    constexpr int kChildren = 4, kLines = 50;
    std::vector<ylib_testing::Child> children;
    for (int child = 1; child <= kChildren; ++child)
        children.emplace_back([&traced, child] {
            for (int line = 0; line < kLines; ++line)
                traced(child * 0x100 + line);
            return 0;
        });
    for (ylib_testing::Child &child : children)
        EXPECT_EQ(child.wait(), 0);
    const auto seen = details();
    ASSERT_EQ(seen.size(), 1u + kChildren * kLines);
    int next[kChildren + 1] = {};
    for (size_t i = 1; i < seen.size(); ++i) {
        const unsigned long arg = std::stoul(seen[i].substr(seen[i].find("0x")), nullptr, 16);
        const int child = static_cast<int>(arg >> 8);
        ASSERT_TRUE(child >= 1 && child <= kChildren) << seen[i];
        EXPECT_EQ(static_cast<int>(arg & 0xFF), next[child]++) << seen[i];
    }
}

// A descriptor is named by the file it is open on at the time of the call,
// however often the process named it before.
TEST_F(Standin, DescriptorsAreNamedByTheFileTheyAreOpenOnAtTheCall)
{
    const std::string first = "/tmp/named file", renamed = "/tmp/renamed file";
    const struct {
        const char *name;
        std::function<void(int fd)> between;
        std::string expected; // the device of the call after it
    } cases[] = {
        {"nothing", [](int) {}, first},
        {"written to", [](int fd) { ASSERT_EQ(write(fd, "x", 1), 1); }, first},
        {"renamed", [&](int) { ASSERT_EQ(rename(first.c_str(), renamed.c_str()), 0); },
         renamed},
        {"removed", [&](int) { ASSERT_EQ(unlink(first.c_str()), 0); },
         first + " (deleted)"},
        {"its number given to another file", [&](int fd) { ASSERT_EQ(dup2(otherFd_, fd), fd); },
         other_},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(renamed.c_str());
        ylib_testing::writeFile(first, "");
        const int fd = open(first.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ylib_testing::clearTrace();
        for (int i = 0; i < 2; ++i) // a name known from before the change
            ASSERT_EQ(fcntl(fd, 16, 0), 0);
        c.between(fd);
        ASSERT_EQ(fcntl(fd, 16, 0), 0);
        close(fd);
        const auto entries = ylib_testing::trace();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].device, first);
        EXPECT_EQ(entries[2].device, c.expected);
    }
}

// Lines of forked writers past the trace's first megabytes, where the file
// grows beneath the processes that write to it, all come whole and in each
// process's order.
TEST_F(Standin, TraceKeepsEveryLineOfWritersWhileItGrows)
{
    ylib_testing::clearTrace();
    constexpr int kChildren = 2, kLines = 20000; // some 2.2 MB of lines
    std::vector<ylib_testing::Child> children;
    for (int child = 1; child <= kChildren; ++child)
        children.emplace_back([this, child] {
            for (int line = 0; line < kLines; ++line)
                fcntl(targetFd_, 16, child * 0x100000 + line);
            return 0;
        });
    for (ylib_testing::Child &child : children)
        EXPECT_EQ(child.wait(), 0);
    const auto entries = ylib_testing::trace();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kChildren * kLines));
    int next[kChildren + 1] = {};
    for (const auto &e : entries) {
        const unsigned long arg = std::stoul(e.detail.substr(e.detail.find("0x")), nullptr, 16);
        const int child = static_cast<int>(arg >> 20);
        ASSERT_TRUE(child >= 1 && child <= kChildren) << e.detail;
        ASSERT_EQ(static_cast<int>(arg & 0xFFFFF), next[child]++) << e.detail;
    }
}

// What a reader takes of a trace: whole lines up to the head's count; of a
// writer killed while copying its line, nothing.
TEST_F(Standin, TraceReadersTakeOnlyWholeLines)
{
    const std::string a = "fcntl /dev/a 0x10 arg=0x1 = 0\n", b = "fcntl /dev/b 0x10 arg=0x2 = 0\n";
    const std::string cut = "fcntl /dev/c 0x1";
    const std::string zeros(7, '\0');
    const struct {
        const char *name;
        std::string lines;  // what follows the head
        std::size_t counted; // the head's count
        std::vector<std::string> expected;
    } cases[] = {
        {"whole lines", a + b, (a + b).size(), {a.substr(0, a.size() - 1), b.substr(0, b.size() - 1)}},
        {"bytes past the count", a + b, a.size(), {a.substr(0, a.size() - 1)}},
        {"a line cut short between two", a + cut + zeros + b, (a + cut + zeros + b).size(),
         {a.substr(0, a.size() - 1), b.substr(0, b.size() - 1)}},
        {"a place taken, nothing copied yet", a + zeros, (a + zeros).size(),
         {a.substr(0, a.size() - 1)}},
        {"the last line without its end", a + cut, (a + cut).size(), {a.substr(0, a.size() - 1)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string file(ZELK_STANDIN_TRACE_HEAD, '\0');
        const std::uint64_t counted = c.counted;
        std::memcpy(file.data(), &counted, sizeof counted);
        ylib_testing::writeFile("/run/standin/trace", file + c.lines + std::string(100, '\0'));
        EXPECT_EQ(ylib_testing::traceLines(), c.expected);
    }
    ylib_testing::clearTrace();
}

// A forked process that makes one call per command byte ('f' an
// archive-bit fcntl, 'o' an open of /dev/sdq) and answers with the errno it
// got (0 for none).
class CallingChild {
public:
    explicit CallingChild(int fd)
    {
        if (pipe2(commands_, O_CLOEXEC) != 0 || pipe2(answers_, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        // Each side keeps only its own ends: the child's reads end when the
        // parent closes its end of the commands.
        if (pid_ != 0) {
            closeEnd(commands_[0]);
            closeEnd(answers_[1]);
            return;
        }
        closeEnd(commands_[1]);
        closeEnd(answers_[0]);
        char command;
        while (read(commands_[0], &command, 1) == 1) {
            errno = 0;
            if (command == 'f') {
                fcntl(fd, 16, 0);
            } else {
                const int opened = open("/dev/sdq", O_RDONLY | O_CLOEXEC);
                if (opened >= 0)
                    close(opened);
            }
            const unsigned char error = static_cast<unsigned char>(errno);
            if (write(answers_[1], &error, 1) != 1)
                break;
        }
        _exit(0);
    }
    ~CallingChild()
    {
        for (int *fd : {&commands_[0], &commands_[1], &answers_[0], &answers_[1]})
            if (*fd >= 0)
                closeEnd(*fd);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    CallingChild(const CallingChild &) = delete;
    CallingChild &operator=(const CallingChild &) = delete;

    // The errno of the child's call; -1 when it did not answer in time.
    int call(char command)
    {
        unsigned char error = 0;
        pollfd in{answers_[0], POLLIN, 0};
        if (pid_ <= 0 || write(commands_[1], &command, 1) != 1 || poll(&in, 1, 30000) != 1 ||
            read(answers_[0], &error, 1) != 1)
            return -1;
        return error;
    }

private:
    static void closeEnd(int &fd)
    {
        close(fd);
        fd = -1;
    }

    int commands_[2] = {-1, -1};
    int answers_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// Each process keeps its own copy of the rules: one that has looked at them
// already meets a rule added or removed since at its very next call.
TEST_F(Standin, RuleChangesReachAProcessThatLookedBefore)
{
    ylib_testing::addDisk("sdq");
    CallingChild child(otherFd_);
    EXPECT_EQ(child.call('f'), 0);
    EXPECT_EQ(child.call('o'), 0);

    ylib_testing::addFault({.call = "fcntl", .request = 16, .nth = 0, .error = EBUSY});
    EXPECT_EQ(child.call('f'), EBUSY);
    ylib_testing::refuseOpen("/dev/sdq", ENXIO);
    EXPECT_EQ(child.call('o'), ENXIO);
    ylib_testing::clearFaults();
    EXPECT_EQ(child.call('f'), 0);
    // A second rule counts from the moment it is added, as the first did.
    ylib_testing::addFault({.call = "fcntl", .request = 16, .nth = 2, .error = EIO});
    EXPECT_EQ(child.call('f'), 0);
    EXPECT_EQ(child.call('f'), EIO);
    EXPECT_EQ(child.call('f'), 0);
}

} // namespace
