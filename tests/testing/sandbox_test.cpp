// The throw-away root keeps everything a program writes away from the root it
// was started from. This test itself runs in such a root, so it starts a
// nested one and looks at its own root from both sides: the live tree (where a
// write would land if the inner tmpfs mounts were missing) and a read-only
// bind of the bare root file system (where it would land if the inner overlay
// were missing; a bind shows no tmpfs mounted over /tmp or /dev). Its own root
// is built exactly as the host's view is seen by the outer root, so a write
// that passes neither check cannot reach this machine either.
#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "testing/support/root/fixture.h"

namespace {

using namespace ylib_testing;

const std::string kSandbox = YLIB_BUILD_DIR "/testing/sandbox_run";

RunResult inSandbox(const std::string &script, const std::vector<std::string> &options = {})
{
    std::vector<std::string> argv = {kSandbox};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--", "/bin/sh", "-c", script});
    return run(argv);
}

// The root file system of this root without anything mounted on it.
class BareRootView {
public:
    BareRootView()
    {
        std::filesystem::create_directories(path);
        if (mount("/", path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            throw std::runtime_error("cannot bind / at " + path);
    }
    ~BareRootView() { umount2(path.c_str(), MNT_DETACH); }
    const std::string path = "/tmp/bare-root";
};

TEST(Sandbox, WritesInsideNeverReachTheRootItStartedFrom)
{
    const std::string passwd = readFile("/etc/passwd");
    const std::vector<std::string> created = {"/volume1/x", "/etc.defaults/y", "/usr/zelk/z",
                                              "/tmp/lock/w", "/dev/probe", "/run/standin-probe"};
    const RunResult r = inSandbox("set -e\n"
                                  "echo 'intruder:x:0:0::/:/bin/sh' >> /etc/passwd\n"
                                  "mkdir -p /volume1 /etc.defaults /usr/zelk /tmp/lock\n"
                                  "for f in /volume1/x /etc.defaults/y /usr/zelk/z /tmp/lock/w "
                                  "/dev/probe /run/standin-probe; do echo \"$f\" > \"$f\"; done\n"
                                  "cat /volume1/x /tmp/lock/w /dev/probe\n"
                                  "tail -n 1 /etc/passwd\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "/volume1/x\n/tmp/lock/w\n/dev/probe\nintruder:x:0:0::/:/bin/sh\n");

    BareRootView bare;
    for (const std::string &side : {std::string(), bare.path}) {
        SCOPED_TRACE("seen through '" + side + "/'");
        EXPECT_EQ(readFile(side + "/etc/passwd"), passwd);
        for (const std::string &path : created) {
            EXPECT_FALSE(std::filesystem::exists(side + path)) << path;
            const std::string top = path.substr(0, path.rfind('/'));
            if (top != "/dev" && top != "/run") {
                EXPECT_FALSE(std::filesystem::exists(side + top)) << top;
            }
        }
    }
}

TEST(Sandbox, HandsBackTheProgramsExitStatusAndSignal)
{
    const struct {
        const char *script;
        int status;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -TERM $$", 128 + 15},
        {"kill -KILL $$", 128 + 9},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inSandbox(c.script).status, c.status) << c.script;

    const RunResult missing = run({kSandbox, "/no/such/program"});
    EXPECT_EQ(missing.status, 127);
    EXPECT_NE(missing.err.find("/no/such/program"), std::string::npos) << missing.err;
}

bool anyProcessRuns(const std::string &cmdline)
{
    bool found = false;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        try {
            found = found || readFile(entry.path().string() + "/cmdline") == cmdline;
        } catch (const ylib_testing::FixtureError &) {
            // ended while we looked
        }
    }
    return found;
}

TEST(Sandbox, ProcessesLeftRunningEndWithTheProgram)
{
    // Left to run, the sleeps would hold the run for 470 s: anything well
    // below that shows they were ended, however loaded the machine is.
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = inSandbox("sleep 470 & sleep 470 & exit 5");
    EXPECT_EQ(r.status, 5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    EXPECT_FALSE(anyProcessRuns(std::string("sleep\0" "470\0", 10)));
}

TEST(Sandbox, RootHasItsOwnProcessesDevicesAndReadOnlyProject)
{
    const struct {
        const char *script;
        std::vector<std::string> options;
        const char *out;
    } cases[] = {
        {"echo $$", {}, "2\n"},
        {"ls /sys/class/net", {}, "lo\n"},
        {"ls /dev", {}, "fd\nfull\nnull\nptmx\npts\nrandom\nshm\nstderr\nstdin\nstdout\ntty\nurandom\nzero\n"},
        {"grep -v files /etc/nsswitch.conf; echo end", {}, "end\n"},
        {"touch " YLIB_BUILD_DIR "/probe " YLIB_SOURCE_DIR "/probe 2>/dev/null || echo read-only",
         {},
         "read-only\n"},
        {"test -e /etc/ld.so.preload || echo none", {"--preload", ""}, "none\n"},
        {"cat /etc/ld.so.preload", {"--preload", "/lib/x86_64-linux-gnu/libc.so.6"}, "/lib/x86_64-linux-gnu/libc.so.6\n"},
        {"hostname inner; hostname", {}, "inner\n"},
        // What the namespaces leave shared with this machine stays out of reach.
        {"date -s @86400 >/dev/null 2>&1 || echo refused", {}, "refused\n"},
        {"v=$(cat /proc/sys/vm/swappiness); { echo $v > /proc/sys/vm/swappiness; } 2>/dev/null || "
         "echo read-only",
         {},
         "read-only\n"},
        {"echo 1 > /proc/sys/net/ipv4/ip_forward && cat /proc/sys/net/ipv4/ip_forward", {}, "1\n"},
        {"for n in /dev/n /tmp/n /n; do mknod $n c 1 3 && (: > $n) 2>/dev/null || echo no; done",
         {},
         "no\nno\nno\n"},
    };
    for (const auto &c : cases) {
        const RunResult r = inSandbox(c.script, c.options);
        EXPECT_EQ(r.status, 0) << c.script << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.script;
    }
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_STRNE(name, "inner");
}

// A test program started anywhere but a throw-away root with the stand-in
// control folder refuses before its first test, gtest's own listing included.
TEST(Sandbox, TestProgramsRunOnlyInsideTheRoot)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const struct {
        std::vector<std::string> options;
        int status;
        bool listed;
    } cases[] = {
        {{}, 0, true},
        {{"--preload", ""}, 2, false},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {kSandbox};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {"--", self, "--gtest_list_tests"});
        const RunResult r = run(argv);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.find("TestProgramsRunOnlyInsideTheRoot") != std::string::npos, c.listed);
        EXPECT_EQ(r.err.find(" outside the throw-away root (no ") != std::string::npos,
                  !c.listed);
    }
}

// Inside a root, a test program runs one test, as ctest starts it; a run of
// several refuses before the first and names the module's ctest label.
TEST(Sandbox, TestProgramsRunOneTestPerRoot)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--gtest_filter=Sandbox.LoopbackIsUp"}, 0},
        {{"--gtest_filter=Sandbox.LoopbackIsUp:Sandbox.NoSuchTest"}, 0},
        {{"--gtest_filter=Sandbox.NoSuchTest"}, 0},
        {{"--gtest_filter=Sandbox.Loopback*:Sandbox.HandsBack*"}, 2},
        // The whole program but this test, which would start itself again.
        {{"--gtest_filter=-Sandbox.TestProgramsRunOneTestPerRoot"}, 2},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {kSandbox, "--", self};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const RunResult r = run(argv);
        SCOPED_TRACE(c.args[0]);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.status, c.status);
        const bool refused = r.err.find("runs one test per throw-away root") != std::string::npos;
        EXPECT_EQ(refused, c.status == 2);
        if (refused) {
            EXPECT_NE(r.err.find("-L testing\n"), std::string::npos);
            EXPECT_EQ(r.out.find("[ RUN      ]"), std::string::npos);
        }
    }
}

// This test's own root: the loopback link is up and carries datagrams.
// As on the board's kernel: each call added after Linux 3.13 answers
// ENOSYS (38; renameat2 with a flag then fails EINVAL, 22, from the C
// library, as it does there), chosen by the option or by the environment a
// test sets, and the calls that kernel had still work.
TEST(Sandbox, OldKernelAnswersENOSYSToTheNewerCallsAlone)
{
    const std::string probe =
        "python3 -c '\n"
        "import ctypes, os\n"
        "libc = ctypes.CDLL(None, use_errno=True)\n"
        "def errno_of(call):\n"
        "    try:\n"
        "        r = call()\n"
        "    except OSError as e:\n"
        "        return e.errno\n"
        "    return ctypes.get_errno() if r == -1 else 0\n"
        "open(\"/tmp/a\", \"w\").close()\n"
        "open(\"/tmp/l\", \"w\").close()\n"
        "calls = [\n"
        "    (\"pidfd_open\", lambda: os.close(os.pidfd_open(os.getpid()))),\n"
        "    (\"memfd_create\", lambda: os.close(os.memfd_create(\"probe\"))),\n"
        "    (\"getrandom\", lambda: os.getrandom(1)),\n"
        "    (\"renameat2\", lambda: libc.renameat2(-100, b\"/tmp/a\", -100, b\"/tmp/b\", 1)),\n"
        "    (\"close_range\", lambda: libc.close_range(1000, 1001, 0)),\n"
        "    (\"link\", lambda: libc.link(b\"/tmp/l\", b\"/tmp/m\")),\n"
        "]\n"
        "print(\" \".join(\"%s=%d\" % (n, errno_of(c)) for n, c in calls))\n"
        "'";
    const std::string newer = "pidfd_open=38 memfd_create=38 getrandom=38 renameat2=22 "
                              "close_range=38 link=0\n";
    const std::string all = "pidfd_open=0 memfd_create=0 getrandom=0 renameat2=0 "
                            "close_range=0 link=0\n";
    const struct {
        const char *what;
        std::vector<std::string> argv;
        std::string out;
    } cases[] = {
        {"option", {kSandbox, "--old-kernel", "--", "/bin/sh", "-c", probe}, newer},
        {"environment",
         {"/usr/bin/env", "YLIB_SANDBOX_OLD_KERNEL=1", kSandbox, "--", "/bin/sh", "-c", probe},
         newer},
        {"neither", {"/usr/bin/env", "-u", "YLIB_SANDBOX_OLD_KERNEL", kSandbox, "--", "/bin/sh",
                     "-c", probe}, all},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run(c.argv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << r.err;
    }
}

TEST(Sandbox, LoopbackIsUp)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    ASSERT_EQ(sendto(fd, "ping", 4, 0, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 4);
    char buf[8] = {};
    EXPECT_EQ(recv(fd, buf, sizeof buf, 0), 4);
    EXPECT_STREQ(buf, "ping");
    close(fd);
}

} // namespace
