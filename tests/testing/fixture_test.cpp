// The fixture builder does what tests rely on: exact owners and modes, mounts
// that show as the device asked for, stand-in programs that record their
// calls, and a system log that hands back the messages without headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "testing/support/root/fixture.h"
#include "testing/support/root/peers.h"

namespace {

using namespace ylib_testing;

// Exercises the fixture helpers against the running system: a test sets something up through a
// helper, then looks at the result with plain system calls, /proc or a child process. Helpers
// whose effect ends with their lifetime sit in an inner block, so that the test can look again
// once their destructors have run. The tests replace real paths such as /etc/shadow and mount file
// systems, so they need root rights in a disposable root. mounted() finds its text anywhere in
// /proc/mounts, so its callers include the separating spaces to keep one path from matching a
// longer one.
bool mounted(const std::string &line) { return readFile("/proc/mounts").find(line) != std::string::npos; }

TEST(Fixture, FilesAndFoldersGetExactlyTheirOwnerAndMode)
{
    const struct {
        const char *path;
        const char *content;
        mode_t mode;
        uid_t owner;
        gid_t group;
    } files[] = {
        {"/etc/shadow", "root:*:1::::::\n", 0600, 0, 42},
        {"/etc.defaults/deep/er/app.conf", "a=1\n", 0755, 1024, 100},
        {"/tmp/empty", "", 0, 0, 0},
    };
    // With this mask a plain create would turn 0755 into 0700, so the cases pass only if the mode
    // is set regardless of the umask.
    umask(077);
    for (const auto &f : files) {
        writeFile(f.path, f.content, f.mode, f.owner, f.group);
        struct stat st;
        ASSERT_EQ(stat(f.path, &st), 0) << f.path;
        EXPECT_EQ(st.st_mode & 07777, f.mode) << f.path;
        EXPECT_EQ(st.st_uid, f.owner) << f.path;
        EXPECT_EQ(st.st_gid, f.group) << f.path;
        // Reading back the mode 0 file works because root is not held to the permission bits.
        EXPECT_EQ(readFile(f.path), f.content) << f.path;
    }
    // The shorter content must replace the old one whole; without truncation the tail of the
    // shadow line would remain.
    writeFile("/etc/shadow", "x");
    EXPECT_EQ(readFile("/etc/shadow"), "x");

    makeDir("/volume1/@tmp", 01777, 5, 6);
    makeDir("/volume1/@tmp", 0700, 7, 8); // an existing folder takes the new ones
    struct stat st;
    ASSERT_EQ(stat("/volume1/@tmp", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The sticky bit of the earlier 01777 must be gone too, not just the bits for group and
    // others.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, 7u);
    EXPECT_EQ(st.st_gid, 8u);

    EXPECT_THROW(readFile("/no/such/file"), FixtureError);
}

TEST(Fixture, RunCapturesStatusOutputAndError)
{
    // Statuses follow the shell's convention: the exit code itself, 128 plus the signal number for
    // a killed program, and 127 for one that could not be started.
    const struct {
        std::vector<std::string> argv;
        // With no input given, cat must still meet end of file at once; an inherited open terminal
        // or pipe would leave it waiting.
        std::optional<std::string> input;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"/bin/sh", "-c", "echo out; echo err >&2; exit 4"}, std::nullopt, 4, "out\n", "err\n"},
        {{"cat"}, std::string("line 1\nline 2"), 0, "line 1\nline 2", ""},
        {{"cat"}, std::nullopt, 0, "", ""},
        {{"/bin/sh", "-c", "kill -USR1 $$"}, std::nullopt, 128 + SIGUSR1, "", ""},
        {{"/no/such/program"}, std::nullopt, 127, "", "/no/such/program: No such file or directory\n"},
    };
    for (const auto &c : cases) {
        const RunResult r = run(c.argv, c.input);
        EXPECT_EQ(r.status, c.status) << c.argv[0];
        EXPECT_EQ(r.out, c.out) << c.argv[0];
        EXPECT_EQ(r.err, c.err) << c.argv[0];
    }
    // More than any pipe holds, on both streams, without a reader in between.
    const RunResult big = run({"/bin/sh", "-c", "head -c 1048576 /dev/zero; head -c 300000 /dev/zero >&2"});
    EXPECT_EQ(big.out.size(), 1048576u);
    EXPECT_EQ(big.err.size(), 300000u);
}

TEST(Fixture, VolumeHasItsSizeAndDeviceWhileItLives)
{
    {
        Volume system("/volume1", 8 << 20, "/dev/sda1");
        Volume plain("/volumeUSB1/usbshare", 1 << 20);
        EXPECT_TRUE(mounted("/dev/sda1 /volume1 tmpfs "));
        EXPECT_TRUE(mounted("tmpfs /volumeUSB1/usbshare tmpfs "));
        struct statvfs vfs;
        ASSERT_EQ(statvfs("/volume1", &vfs), 0);
        // f_blocks counts units of f_frsize: with 4096-byte units, 8 MiB is 2048 blocks. The cast
        // keeps the product from overflowing where the block count is a 32-bit type.
        EXPECT_EQ(static_cast<unsigned long long>(vfs.f_blocks) * vfs.f_frsize, 8u << 20);
        writeFile("/volume1/file", "x");
    }
    EXPECT_FALSE(mounted(" /volume1 "));
    // The file lived on the mounted tmpfs, so it goes with the mount; had it landed in the folder
    // underneath, it would still be here.
    EXPECT_FALSE(std::filesystem::exists("/volume1/file"));
}

TEST(Fixture, KernelEntriesJoinTheKernelsOwn)
{
    // Read before the entries exist, as the reference that shows the added names do not hide or
    // change the kernel's own.
    const std::string ostype = readFile("/proc/sys/kernel/ostype");
    {
        KernelEntries entries({{"zelk_hw_version", "DS-X1\n"}, {"zelk_serial", "1234ABC\n"}});
        EXPECT_EQ(readFile("/proc/sys/kernel/zelk_hw_version"), "DS-X1\n");
        EXPECT_EQ(readFile("/proc/sys/kernel/zelk_serial"), "1234ABC\n");
        EXPECT_EQ(readFile("/proc/sys/kernel/ostype"), ostype);
    }
    EXPECT_FALSE(std::filesystem::exists("/proc/sys/kernel/zelk_hw_version"));
}

TEST(Fixture, StandinProgramsRecordEveryCallInOrder)
{
    StandinProgram mdadm("/sbin/mdadm", "echo \"assembled $#\"\ncat\nexit 3\n");
    StandinProgram sfdisk("/usr/sbin/sfdisk", "exit 0");

    // The space and the empty argument check that argument boundaries survive: a record split at
    // blanks would give three words and lose the empty one. The shell's $# counts the empty one
    // too, hence "assembled 3".
    const RunResult first = run({"/sbin/mdadm", "--assemble", "two words", ""}, std::string("in\n"));
    EXPECT_EQ(first.status, 3);
    EXPECT_EQ(first.out, "assembled 3\nin\n"); // the body still reads the input
    EXPECT_EQ(run({"/usr/sbin/sfdisk", "-l"}).status, 0);
    EXPECT_EQ(run({"/sbin/mdadm"}).status, 3);

    const std::vector<ProgramCall> all = recordedCalls();
    // Fatal on a mismatch, because the lines below index into the list.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].program, "/sbin/mdadm");
    EXPECT_EQ(all[0].args, (std::vector<std::string>{"--assemble", "two words", ""}));
    EXPECT_EQ(all[0].input, "in\n");
    EXPECT_EQ(all[1].program, "/usr/sbin/sfdisk");
    EXPECT_EQ(all[1].args, std::vector<std::string>{"-l"});
    EXPECT_EQ(all[2].args, std::vector<std::string>{});
    EXPECT_EQ(all[2].input, "");
    EXPECT_EQ(mdadm.calls().size(), 2u);
    EXPECT_EQ(sfdisk.calls().size(), 1u);

    // Calls at the same time each claim a record of their own.
    ASSERT_EQ(run({"/bin/sh", "-c",
                   "for i in 1 2 3 4 5 6 7 8; do /usr/sbin/sfdisk \"$i\" & done; wait"})
                  .status,
              0);
    // Background calls finish in no fixed order, so only the contents are compared; a multiset
    // also shows a record that was written twice. The "-l" comes from the earlier call.
    std::multiset<std::string> seen;
    for (const ProgramCall &call : sfdisk.calls())
        if (call.args.size() == 1) seen.insert(call.args[0]);
    EXPECT_EQ(seen, (std::multiset<std::string>{"-l", "1", "2", "3", "4", "5", "6", "7", "8"}));
    // Three calls from the first part and eight from the loop.
    EXPECT_EQ(recordedCalls().size(), 11u);
}

TEST(Fixture, PeerStopIsBoundedAndTellsOfAPeerThatWouldNotStop)
{
    using namespace std::chrono_literals;
    // SIGTERM is ignored before "ready" is printed, so from that line on only a stronger signal
    // ends the script early.
    const std::string ignoresTerm = "import signal, time\n"
                                    "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                                    "print('ready', flush=True)\n"
                                    "time.sleep(600)\n";
    PeerProcess stubborn({"/usr/bin/python3", "-c", ignoresTerm});
    const pid_t pid = stubborn.pid();
    const auto start = std::chrono::steady_clock::now();
    const std::string why = stubborn.stop(300ms);
    // Far above the 300 ms allowed, to tolerate a loaded machine, yet far below the 600 s sleep
    // that an unbounded stop would sit through.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_NE(why.find("still ran 300 ms after SIGTERM: killed"), std::string::npos) << why;
    // Signal 0 only probes for the process. An unreaped zombie would still answer 0, so this also
    // shows that the peer was waited for.
    EXPECT_NE(kill(pid, 0), 0) << "the peer is gone";
    EXPECT_EQ(stubborn.stop(), "") << "a second stop has nothing to do";

    PeerProcess willing({"/usr/bin/python3", "-c", "print('ready', flush=True)\nimport time\ntime.sleep(600)\n"});
    EXPECT_EQ(willing.stop(), "");
}

TEST(Fixture, SyslogCaptureHandsBackMessagesWithoutHeaders)
{
    SyslogCapture log;
    openlog("fixture", LOG_PID, LOG_USER);
    syslog(LOG_ERR, "%s:%d %s", "file.cpp", 42, "went wrong");
    closelog();
    EXPECT_EQ(run({"logger", "-t", "child", "from a child"}).status, 0);

    ASSERT_TRUE(log.waitFor("from a child"));
    ASSERT_TRUE(log.waitFor("went wrong"));
    // Taken only after both waits, since messages may arrive late and in either order.
    const std::vector<std::string> lines = log.lines();
    // Whole lines are compared: the tag and the pid added by LOG_PID stay, and anything left in
    // front of them would fail the match.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "fixture[" + std::to_string(getpid()) + "]: file.cpp:42 went wrong"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "child: from a child"), lines.end());
    // A message that never comes must end the wait with false; the short limit keeps the test
    // quick.
    EXPECT_FALSE(log.waitFor("never logged", std::chrono::milliseconds(20)));
}

} // namespace
