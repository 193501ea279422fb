/*
 * Checks the calls that run, time, find, signal and detach processes, using real programs. The
 * helpers at the top write shell scripts, start them by fork and exec, and poll /proc or marker
 * files with long bounds, so that a busy machine does not fail a test. The runner tests compare
 * results under several SIGCHLD settings, and the spawn tests pass a Command in and read a Result
 * that tells how the run ended. Scripts report through files in /tmp, and a FIFO holds them where
 * a test must act first. Later tests cover look-ups by name, pid files, the module test, shell
 * escaping and the fork helpers.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/internal/child.h"
#include "core/internal/proc_table.h"
#include "core/internal/spawn.h"
#include "testing/support/root/fixture.h"
#include "ylib_error.h"
#include "ylib_list.h"
#include "ylib_proc.h"

namespace {

using namespace std::chrono_literals;
using namespace ylib_testing;
using Clock = std::chrono::steady_clock;

void script(const std::string &path, const std::string &body)
{
    // The kernel starts such a file through its first line, so the process bears the script's file
    // name while its argument zero is /bin/sh. The look-up tests depend on both.
    writeFile(path, "#!/bin/sh\n" + body + "\n", 0755);
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// true once the process has ended (gone, or only waiting to be collected).
bool ended(pid_t pid)
{
    std::string stat;
    try {
        // A missing /proc entry makes readFile throw, which here is an answer and not an error.
        stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    } catch (const ylib_testing::FixtureError &) {
        return true;
    }
    // Searched from the end, because the name in brackets may contain ')' itself. The state letter
    // stands two places further on.
    auto close = stat.rfind(')');
    return close != std::string::npos && (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
}

// Started scripts say they are ready (their traps set, their name in /proc)
// by making "/tmp/ready.<pid>"; a busy machine may take long to get there.
constexpr char kReadyLine[] = ": > /tmp/ready.$$\n";

// A script line that waits for ever in the shell itself, on a FIFO nobody
// writes. Tests that count processes by name use it: a "sleep" child would,
// between its fork and its exec, be one more process of the script's name.
std::string idleLine()
{
    // An existing FIFO is accepted, since several scripts of one test wait on the same one.
    if (mkfifo("/tmp/never.fifo", 0600) != 0 && errno != EEXIST)
        throw std::runtime_error("mkfifo /tmp/never.fifo failed");
    // The redirection already blocks while the shell opens the FIFO, as no writer ever comes.
    return "read -r _ < /tmp/never.fifo";
}

bool readyWithin(pid_t pid, std::chrono::milliseconds limit = 60000ms)
{
    // Exec keeps the pid, so the number startProgram returned is the one the script sees as $$.
    // Process 412 makes /tmp/ready.412.
    const std::string marker = "/tmp/ready." + std::to_string(pid);
    struct stat st;
    for (auto until = Clock::now() + limit; Clock::now() < until;
         std::this_thread::sleep_for(10ms))
        if (stat(marker.c_str(), &st) == 0)
            return true;
    // The last sleep may run past the limit while the marker appears, so a final look decides.
    return stat(marker.c_str(), &st) == 0;
}

bool processEndsWithin(pid_t pid, std::chrono::milliseconds limit)
{
    // An ended child that nobody has collected counts as ended too, so this works for our own
    // children before waitpid as well as for grandchildren that are collected elsewhere.
    for (auto until = Clock::now() + limit; Clock::now() < until;
         std::this_thread::sleep_for(10ms))
        if (ended(pid))
            return true;
    return ended(pid);
}

pid_t startProgram(const std::string &path, const std::vector<std::string> &args = {})
{
    // Returns as soon as the fork is done, perhaps before the program has begun. A test that needs
    // the script at a certain point must wait for its marker, and every pid returned here is the
    // caller's to collect.
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv{const_cast<char *>(path.c_str())};
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only when exec fails. _exit and not exit, so the child neither runs the test
        // program's exit handlers nor writes its buffered output a second time.
        _exit(127);
    }
    return pid;
}

void reap(pid_t pid)
{
    // An uncollected child keeps its pid even when it has ended, so the signal cannot hit a
    // stranger. SIGKILL cannot be trapped, so the wait after it comes to an end.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// ---- The runners ---------------------------------------------------------

// The SIGCHLD dispositions a caller may have set; every runner must read the
// status under each of them and leave the disposition as it found it.
enum class Sigchld { Default, Ignored, NoCldWait };

// Installs a disposition for the life of the object and puts the old one back on destruction, so a
// test that returns early does not pass its setting on to the next case.
struct SigchldSetting {
    explicit SigchldSetting(Sigchld kind)
    {
        struct sigaction sa {};
        sa.sa_handler = kind == Sigchld::Ignored ? SIG_IGN : SIG_DFL;
        // With SIG_IGN or SA_NOCLDWAIT the kernel throws away the status of an ended child and a
        // plain waitpid fails with ECHILD. A runner has to cope with that to report an exit code
        // at all.
        sa.sa_flags = kind == Sigchld::NoCldWait ? SA_NOCLDWAIT : 0;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGCHLD, &sa, &old);
        set = sa;
    }
    ~SigchldSetting() { sigaction(SIGCHLD, &old, nullptr); }
    void expectUnchanged() const
    {
        // A null new action only reads the current one, so checking changes nothing.
        struct sigaction now {};
        sigaction(SIGCHLD, nullptr, &now);
        EXPECT_EQ(now.sa_handler, set.sa_handler);
        // Only this bit is compared, because the system may report flags of its own beside it.
        EXPECT_EQ(now.sa_flags & SA_NOCLDWAIT, set.sa_flags & SA_NOCLDWAIT);
    }
    struct sigaction old {};
    struct sigaction set {};
};

// The runners tell a program that cannot be started in two ways: 255 from the exec column and -1
// from the argv column. An end by signal gives -1 in both, and there the code 0x2A00 is set as
// well, while a failed start leaves the code at 0.
struct RunnerCase {
    const char *name;
    const char *body; // nullptr: the program does not exist
    bool executable;
    int exec;  // YLIBCProcExec and the timed run
    int argv;  // YLIBCProcExecArgv with wait
    int code;  // error code after YLIBCProcExec (0: untouched)
};

const RunnerCase kRunnerCases[] = {
    {"exit 0", "exit 0", true, 0, 0, 0},
    {"exit 1", "exit 1", true, 1, 1, 0},
    {"exit 200", "exit 200", true, 200, 200, 0},
    {"killed by a signal", "kill -9 $$", true, -1, -1, 0x2A00},
    {"missing program", nullptr, true, 255, -1, 0},
    {"not executable", "exit 0", false, 255, -1, 0},
};

TEST(ProcRunners, ExitStatusUnderEverySigchldDisposition)
{
    for (Sigchld disposition : {Sigchld::Default, Sigchld::Ignored, Sigchld::NoCldWait}) {
        for (const RunnerCase &c : kRunnerCases) {
            SCOPED_TRACE(std::string(c.name) + " / disposition " +
                         std::to_string(static_cast<int>(disposition)));
            const std::string path = "/usr/bin/zelk_runner_case";
            // All rows share one path, so the file of the row before must go, or the missing
            // program would be found.
            unlink(path.c_str());
            if (c.body)
                writeFile(path, std::string("#!/bin/sh\n") + c.body + "\n",
                          c.executable ? 0755 : 0644);
            SigchldSetting setting(disposition);

            // Cleared before the run, so that an expected 0 means the runner did not touch the
            // code.
            YLIBCErrorSetCode(0);
            EXPECT_EQ(YLIBCProcExec(path.c_str(), nullptr), c.exec);
            EXPECT_EQ(YLIBCErrorGetCode(), c.code);
            setting.expectUnchanged();

            char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
            EXPECT_EQ(YLIBCProcExecArgv(path.c_str(), argv, 1), c.argv);
            setting.expectUnchanged();

            YLIBCErrorSetCode(0);
            // None of the rows comes near 5 seconds, so the timed run must answer just as the
            // untimed one does.
            EXPECT_EQ(YLIBCProcTimedExecWithEnv(5, path.c_str(), nullptr), c.exec);
            EXPECT_EQ(YLIBCErrorGetCode(), c.code);
            setting.expectUnchanged();

            const char *secretArgv[] = {path.c_str(), nullptr};
            EXPECT_EQ(YLIBCProcExecWithSecret(path.c_str(), secretArgv, nullptr, "pw\n", -1, -1),
                      c.exec);
            setting.expectUnchanged();
        }
    }
}

TEST(ProcRunners, ExecChildIsDetachedWithOnlyPathAndFourArguments)
{
    // This marker would turn up in the probe's dump if the caller's environment were passed on,
    // whereas PATH is expected to get through.
    setenv("ZELK_LEAK", "must-not-reach", 1);
    setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    // Field 6 of /proc/<pid>/stat is the session id. Cutting at blanks works because the script's
    // name has none. The two noise lines lie outside the redirected group and go to whatever
    // outputs the runner gave the child.
    script("/usr/bin/zelk_env_probe",
           "{ env; pwd; echo \"args=$#:$*\"; "
           "echo \"sid=$(cut -d' ' -f6 /proc/$$/stat) pid=$$\"; } > /tmp/probe.out\n"
           "echo noise; echo noise >&2");
    // Starting from /tmp makes the "/" printed by pwd mean that the child changed folder itself.
    ASSERT_EQ(chdir("/tmp"), 0);
    // The empty second argument must count as one, since only the null pointer ends the list.
    // Joined by blanks the four give "a b  c d", with two blanks where the empty one stands.
    EXPECT_EQ(YLIBCProcExec("/usr/bin/zelk_env_probe", "a b", "", "c", "d", nullptr), 0);
    const std::string out = readFile("/tmp/probe.out");
    EXPECT_NE(out.find("PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("ZELK_LEAK"), std::string::npos) << out;
    EXPECT_NE(out.find("\n/\n"), std::string::npos) << "working directory:\n" << out;
    EXPECT_NE(out.find("args=4:a b  c d\n"), std::string::npos) << out;
    // A new session: the child leads it.
    auto sid = out.find("sid=");
    ASSERT_NE(sid, std::string::npos);
    std::string ids = out.substr(sid);
    auto pidAt = ids.find(" pid=");
    // Cuts the two numbers out of the line. In "sid=77 pid=77" pidAt is 6, so the first is 2
    // characters from index 4 and the second 2 characters from index 11.
    EXPECT_EQ(ids.substr(4, pidAt - 4), ids.substr(pidAt + 5, ids.find('\n') - pidAt - 5));

    // A fifth argument is not passed.
    EXPECT_EQ(YLIBCProcExec("/usr/bin/zelk_env_probe", "1", "2", "3", "4", "5", nullptr), 0);
    EXPECT_NE(readFile("/tmp/probe.out").find("args=4:1 2 3 4\n"), std::string::npos);

    // Without PATH in the caller's environment the child has none at all.
    unsetenv("PATH");
    EXPECT_EQ(YLIBCProcExec("/usr/bin/zelk_env_probe", nullptr), 0);
    EXPECT_EQ(readFile("/tmp/probe.out").find("PATH="), std::string::npos);
    setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
}

TEST(ProcRunners, ExecArgvKeepsEnvironmentAndRunsListArguments)
{
    setenv("ZELK_KEPT", "kept", 1);
    script("/usr/bin/zelk_argv_probe", "{ echo \"$ZELK_KEPT\"; echo \"$#:$*\"; } > /tmp/argv.out");
    // The first entry is the program's own name and does not count in $#, so the script reports
    // one argument: "1:x".
    char *argv[] = {const_cast<char *>("zelk_argv_probe"), const_cast<char *>("x"), nullptr};
    EXPECT_EQ(YLIBCProcExecArgv("/usr/bin/zelk_argv_probe", argv, 1), 0);
    EXPECT_EQ(readFile("/tmp/argv.out"), "kept\n1:x\n");

    // A string list handed on as an argument vector: its items are followed
    // by no null pointer of their own, so they go through a copy.
    YLIBSZLIST *psl = YLIBCSzListAlloc(512);
    ASSERT_NE(psl, nullptr);
    // After "-c" and its command the next item becomes $0, here "zero". That leaves "one", the
    // empty item and "three" to be counted, so the shell exits with 3; a copy that dropped the
    // empty item would give 2.
    for (const char *item : {"/bin/sh", "-c", "exit $#", "zero", "one", "", "three"})
        ASSERT_GE(YLIBCSzListPush(&psl, item), 0);
    auto args = ylib::child::ArgvOfList(psl);
    EXPECT_EQ(YLIBCProcExecArgv("/bin/sh", args.Get(), 1), 3);
    YLIBCSzListFree(psl);

    // Without wait: back at once while the program still runs.
    script("/usr/bin/zelk_slow", "sleep 30; echo done > /tmp/slow.out");
    char *slow[] = {const_cast<char *>("/usr/bin/zelk_slow"), nullptr};
    auto start = Clock::now();
    EXPECT_EQ(YLIBCProcExecArgv("/usr/bin/zelk_slow", slow, 0), 0);
    // A call that waited would take the script's 30 seconds and find its output file, so the time
    // and the missing file together show the early return.
    EXPECT_LT(secondsSince(start), 15.0);
    struct stat st;
    EXPECT_NE(stat("/tmp/slow.out", &st), 0);
}

TEST(ProcTimedRun, LimitKillsTheChildAndWhatItStarted)
{
    script("/usr/bin/zelk_hang", "sleep 30 & echo $! > /tmp/hang.pid\nsleep 30");
    YLIBCErrorSetCode(0);
    auto start = Clock::now();
    EXPECT_EQ(YLIBCProcTimedExecWithEnv(1, "/usr/bin/zelk_hang", nullptr), -1);
    const double took = secondsSince(start);
    // Slightly under the limit of one second, to leave room for rounding, yet enough to show that
    // the kill did not come at once.
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 20.0) << "the wait ended with the program, not at the limit";
    EXPECT_EQ(YLIBCErrorGetCode(), 0x2A00);
    const pid_t grandchild = atoi(readFile("/tmp/hang.pid").c_str());
    // An empty file reads as 0. Pid 0 has no /proc entry, so the wait below would take it for an
    // ended process and pass for nothing.
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(processEndsWithin(grandchild, 20000ms))
        << "the child's own child outlived the limit";
}

TEST(ProcTimedRun, ResultsArgumentsAndWakeUps)
{
    script("/usr/bin/zelk_three", "sleep 0.3; exit 3");
    auto start = Clock::now();
    // The script needs 0.3 seconds and may take 40, so returning within 20 shows that the call
    // ends with the program and does not sit out its limit.
    EXPECT_EQ(YLIBCProcTimedExecWithEnv(40, "/usr/bin/zelk_three", nullptr), 3);
    EXPECT_LT(secondsSince(start), 20.0);

    // At most 30 arguments reach the program.
    script("/usr/bin/zelk_count", "echo \"$#:$1:$30\" > /tmp/count.out");
    std::vector<std::string> a;
    // The vector runs from a[0] = "a1" to a[30] = "a31", one more than may arrive. The program
    // must therefore count 30 although 31 are passed.
    for (int i = 1; i <= 31; ++i)
        a.push_back("a" + std::to_string(i));
#define A(i) a[i].c_str()
    EXPECT_EQ(YLIBCProcTimedExecWithEnv(5, "/usr/bin/zelk_count", A(0), A(1), A(2), A(3), A(4),
                                        A(5), A(6), A(7), A(8), A(9), A(10), A(11), A(12), A(13),
                                        A(14), A(15), A(16), A(17), A(18), A(19), A(20), A(21),
                                        A(22), A(23), A(24), A(25), A(26), A(27), A(28), A(29),
                                        A(30), nullptr),
              0);
#undef A
    EXPECT_EQ(readFile("/tmp/count.out"), "30:a1:a30\n");

    // Another child of the caller ending meanwhile neither ends the wait nor
    // passes for the program's own end.
    pid_t other = startProgram("/bin/sleep", {"0.2"});
    script("/usr/bin/zelk_later", "sleep 0.8; exit 4");
    EXPECT_EQ(YLIBCProcTimedExecWithEnv(5, "/usr/bin/zelk_later", nullptr), 4);
    waitpid(other, nullptr, 0);

    // A caller that blocks SIGCHLD still hears the end at once.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGCHLD);
    sigprocmask(SIG_BLOCK, &block, &old);
    // A runner that relied on the signal alone would sit out the 40 seconds here, which the bound
    // of 20 catches.
    start = Clock::now();
    EXPECT_EQ(YLIBCProcTimedExecWithEnv(40, "/bin/true", nullptr), 0);
    EXPECT_LT(secondsSince(start), 20.0);
    sigprocmask(SIG_SETMASK, &old, nullptr);

    // The caller's handler is back afterwards.
    struct sigaction now {};
    sigaction(SIGCHLD, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(ProcTimedRun, BadArgumentsAreRefused)
{
    ylib_testing::SyslogCapture log;
    // The condition is the text the library logs for the failed check, matched letter for letter:
    // a null program appears as ((void *)0), and the value in square brackets is 0.
    struct Case {
        unsigned long limit;
        const char *prog;
        const char *condition;
    } cases[] = {
        {0, "/bin/true", "0 < ulSecTimeout"},
        {2, nullptr, "((void *)0) != szfProg"},
        {2, "", "0 != *szfProg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(YLIBCProcTimedExecWithEnv(c.limit, c.prog, nullptr), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
        EXPECT_TRUE(log.waitFor(std::string("Invaild Argument (") + c.condition + ")=[0]"));
    }
}

// ---- The one run -------------------------------------------------------------

using ylib::spawn::Command;
using ylib::spawn::Result;
using ylib::spawn::Wait;

TEST(SpawnRun, BufferInputAndCapturedOutputOfAnySize)
{
    // Larger than a pipe holds, both ways: neither side may wait for the
    // other to read.
    std::string big(3 << 20, '\0');
    // A changing pattern lets a swapped or repeated block show up in the comparison, which a
    // single repeated letter would hide.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    // An absent input and an empty one are separate cases, though cat sees nothing in either.
    // Where the input is never read, the child ends with most of it unsent; writing to a pipe
    // without a reader raises SIGPIPE, and the caller must survive that and still report 7. In the
    // partial read the first head takes 5 bytes and the second the next 3, which gives "hello|
    // wo".
    struct Case {
        const char *name;
        std::vector<std::string> argv;
        std::optional<std::string> input;
        std::string out;
        int code;
    } cases[] = {
        {"input echoed whole", {"/bin/cat"}, big, big, 0},
        {"empty input", {"/bin/cat"}, std::string(), "", 0},
        {"no input: /dev/null", {"/bin/cat"}, std::nullopt, "", 0},
        {"input never read", {"/bin/sh", "-c", "echo early; exit 7"}, big, "early\n", 7},
        {"output after a partial read",
         {"/bin/sh", "-c", "head -c 5; printf '|'; head -c 3"}, std::string("hello world"),
         "hello| wo", 0},
        {"missing program", {"/usr/bin/zelk_not_there"}, std::string("x"), "", 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Command cmd;
        cmd.argv = c.argv;
        if (c.input)
            cmd.input = *c.input;
        cmd.capture = true;
        const Result r = ylib::spawn::Run(cmd);
        EXPECT_EQ(r.Code(-1), c.code);
        EXPECT_EQ(r.out.size(), c.out.size());
        // Compared as a truth value with 80 characters shown, because a failure would otherwise
        // print 3 MiB twice.
        EXPECT_TRUE(r.out == c.out) << r.out.substr(0, 80);
    }
}

TEST(SpawnRun, DeadlineStopsTheChildAndItsGroupAndCapturesWhatCameBefore)
{
    // The background sleep inherits the captured output, so the end of that output comes only when
    // it is dead as well. Killing the script alone could leave the reader waiting.
    script("/usr/bin/zelk_hang", "sleep 30 & echo $! > /tmp/hang.pid\necho started\nsleep 30");
    Command cmd;
    cmd.argv = {"/usr/bin/zelk_hang"};
    cmd.setup = ylib::spawn::Detached(nullptr);
    cmd.capture = true;
    const auto start = Clock::now();
    cmd.deadline = start + 1s;
    const Result r = ylib::spawn::Run(cmd);
    const double took = secondsSince(start);
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 20.0) << "the wait ended with the program, not at the deadline";
    EXPECT_TRUE(r.timedOut);
    // The wait status means something only when the child was collected, so the test stops here
    // otherwise.
    ASSERT_EQ(r.end, Result::End::Collected);
    EXPECT_TRUE(WIFSIGNALED(r.status));
    // The argument differs from the expected -1, so the answer cannot be just the value passed in.
    EXPECT_EQ(r.Code(0), -1);
    EXPECT_EQ(r.out, "started\n");
    const pid_t grandchild = atoi(readFile("/tmp/hang.pid").c_str());
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(processEndsWithin(grandchild, 20000ms))
        << "the child's own child outlived the deadline";

    // One that ends in time is not touched.
    cmd.argv = {"/bin/sh", "-c", "echo done; exit 4"};
    // The deadline is a point in time and not a length. The command is used again with its other
    // settings, but the old deadline has passed and needs replacing.
    cmd.deadline = Clock::now() + 40s;
    const Result quick = ylib::spawn::Run(cmd);
    EXPECT_FALSE(quick.timedOut);
    EXPECT_EQ(quick.Code(-1), 4);
    EXPECT_EQ(quick.out, "done\n");
}

// Opens and closes the FIFO once its reader is there: the reader's read
// then ends. false when no reader came within the bound.
bool letGo(const char *fifo)
{
    for (auto until = Clock::now() + 60s; Clock::now() < until; std::this_thread::sleep_for(10ms)) {
        // Opening a FIFO for writing without blocking fails as long as no reader has it open, so
        // the loop can poll and give up at its bound. Closing it at once gives the reader an end
        // of file.
        const int fd = open(fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            return true;
        }
    }
    return false;
}

TEST(SpawnRun, LeftRunningStaysOurChildStartedByInitDoesNot)
{
    // The program says who its parent is once the caller's start is over.
    script("/usr/bin/zelk_parent", "read -r _ < /tmp/go.fifo; cut -d' ' -f4 /proc/$$/stat > /tmp/parent.$1");
    // The FIFO holds the program back until Run has returned. Without it the program might note
    // its parent while the middle child is still there.
    ASSERT_EQ(mkfifo("/tmp/go.fifo", 0600), 0);
    for (Sigchld disposition : {Sigchld::Default, Sigchld::Ignored}) {
        SCOPED_TRACE(static_cast<int>(disposition));
        SigchldSetting setting(disposition);
        // Removed in each turn, or the second one would read the answer left by the first.
        unlink("/tmp/parent.init");
        Command cmd;
        cmd.argv = {"/usr/bin/zelk_parent", "init"};
        cmd.setup = ylib::spawn::Detached(nullptr);
        cmd.wait = Wait::ByInit;
        const Result byInit = ylib::spawn::Run(cmd);
        EXPECT_TRUE(byInit.Started());
        setting.expectUnchanged();
        // Nothing of ours is left to collect: the middle child was.
        errno = 0;
        // Without blocking, waitpid gives 0 for a child that still runs. Only -1 with ECHILD says
        // that there is no child at all, running or ended.
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        ASSERT_TRUE(letGo("/tmp/go.fifo"));
        std::string parent;
        for (auto until = Clock::now() + 60s; parent.empty() && Clock::now() < until;
             std::this_thread::sleep_for(10ms)) {
            struct stat st;
            // The shell creates the file empty before cut writes to it, so existing is not enough
            // and the size must be above 0.
            if (stat("/tmp/parent.init", &st) == 0 && st.st_size > 0)
                parent = readFile("/tmp/parent.init");
        }
        ASSERT_FALSE(parent.empty());
        // Compared with our own pid and not with 1, since another process may be set to adopt
        // orphans in place of init.
        EXPECT_NE(atoi(parent.c_str()), getpid());
    }

    Command cmd;
    cmd.argv = {"/usr/bin/zelk_parent", "caller"};
    cmd.wait = Wait::No;
    const Result left = ylib::spawn::Run(cmd);
    ASSERT_TRUE(left.Started());
    ASSERT_TRUE(letGo("/tmp/go.fifo"));
    int status = 0;
    // Collecting the program also means that its file is complete, so it can be read below without
    // polling.
    ASSERT_EQ(waitpid(left.pid, &status, 0), left.pid);
    EXPECT_EQ(atoi(readFile("/tmp/parent.caller").c_str()), getpid());

    // No process made for a program that is not there: the caller may fall
    // back; with a wait it would answer 255.
    cmd.argv = {"/usr/bin/zelk_not_there"};
    EXPECT_FALSE(ylib::spawn::Run(cmd).Started());
}

// ---- The small set -----------------------------------------------------------

using Ending = ylib::spawn::Result::Ending;

TEST(SpawnSmallSet, EachTellsAnExitASignalAndOutputMoreThanAPipeHolds)
{
    // 300000 bytes: several times what a pipe holds.
    const std::string kFlood = "head -c 300000 /dev/zero | tr '\\0' x; exit 6";
    // The neutral values matter as much as the others: ExitStatus() is -1 for a run that did not
    // exit, and Signal() is 0 for one that was not killed. A missing program shows both, unlike in
    // the runner table, where it may look like an exit with 255.
    struct Case {
        const char *name;
        std::string body; // nullptr-like empty: the program does not exist
        Ending how;
        int status; // ExitStatus()
        int sig;    // Signal()
        std::size_t outSize;
    } cases[] = {
        {"exit 3", "echo hi; exit 3", Ending::Exited, 3, 0, 3},
        {"killed by SIGKILL", "kill -9 $$", Ending::Killed, -1, SIGKILL, 0},
        {"killed by SIGTERM", "kill -TERM $$", Ending::Killed, -1, SIGTERM, 0},
        {"output flood", kFlood, Ending::Exited, 6, 0, 300000},
        {"missing program", "", Ending::NotRunnable, -1, 0, 0},
    };
    using Runner = std::function<Result(std::vector<std::string>)>;
    // Wraps three calls with different parameters into one shape. The limits, 60 seconds and
    // 1048576 bytes, lie far above what the cases need, so no run may come back timed out or cut.
    const std::pair<const char *, Runner> runners[] = {
        {"RunAndWait", [](auto argv) { return ylib::spawn::RunAndWait(std::move(argv)); }},
        {"RunWithin", [](auto argv) { return ylib::spawn::RunWithin(std::move(argv), 60s); }},
        {"RunAndRead",
         [](auto argv) { return ylib::spawn::RunAndRead(std::move(argv), 1 << 20); }},
    };
    for (const auto &[runnerName, run] : runners) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(runnerName) + " / " + c.name);
            const std::vector<std::string> argv =
                c.body.empty() ? std::vector<std::string>{"/usr/bin/zelk_not_there"}
                               : std::vector<std::string>{"/bin/sh", "-c", c.body};
            const auto start = Clock::now();
            const Result r = run(argv);
            EXPECT_LT(secondsSince(start), 30.0);
            EXPECT_EQ(r.How(), c.how);
            EXPECT_EQ(r.ExitStatus(), c.status);
            EXPECT_EQ(r.Signal(), c.sig);
            EXPECT_FALSE(r.cut);
            // Only RunAndRead hands the output back. The other two must leave it empty and still
            // let the program write its 300000 bytes without getting stuck.
            const bool reads = std::string(runnerName) == "RunAndRead";
            EXPECT_EQ(r.out.size(), reads ? c.outSize : 0u);
        }
    }
}

TEST(SpawnSmallSet, TimeLimitCapAndDetachedStart)
{
    // Overrunning its limit: it and the child it started end, and the
    // caller is back long before the program would have finished.
    script("/usr/bin/zelk_hang", "sleep 30 & echo $! > /tmp/hang.pid\nsleep 30");
    const auto start = Clock::now();
    const Result late = ylib::spawn::RunWithin({"/usr/bin/zelk_hang"}, 300ms);
    const double took = secondsSince(start);
    EXPECT_GE(took, 0.25);
    EXPECT_LT(took, 20.0);
    // The program was ended by a signal too, yet How() answers TimedOut and not Killed. Signal()
    // still tells which one it was, and either of the two is accepted.
    EXPECT_EQ(late.How(), Ending::TimedOut);
    EXPECT_TRUE(late.Signal() == SIGTERM || late.Signal() == SIGKILL) << late.Signal();
    EXPECT_EQ(late.Exit(), -1);
    const pid_t grandchild = atoi(readFile("/tmp/hang.pid").c_str());
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(processEndsWithin(grandchild, 20000ms));

    // More output than the caller keeps: the first bytes, and cut said.
    const Result cut = ylib::spawn::RunAndRead(
        {"/bin/sh", "-c", "head -c 200000 /dev/zero | tr '\\0' y"}, 1000);
    // The program writes 200000 bytes and 1000 are kept. Losing the rest is reported through cut
    // alone, and the run still counts as an ordinary exit.
    EXPECT_EQ(cut.How(), Ending::Exited);
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.out, std::string(1000, 'y'));
    // The boundary: five bytes under a cap of five are not cut. Filling the buffer is therefore no
    // sign of loss; only a further byte would be.
    const Result exact = ylib::spawn::RunAndRead({"/bin/sh", "-c", "printf 12345"}, 5);
    EXPECT_FALSE(exact.cut);
    EXPECT_EQ(exact.out, "12345");

    // Detached: not waited for, in a session of its own, still our child.
    script("/usr/bin/zelk_session", "cut -d' ' -f6 /proc/$$/stat > /tmp/session.out\nexit 5");
    const Result left = ylib::spawn::RunDetached({"/usr/bin/zelk_session"});
    ASSERT_TRUE(left.Started());
    EXPECT_EQ(left.How(), Ending::NotWaited);
    int status = 0;
    // That waitpid succeeds shows that the program is still our child, and once it returns the
    // session file is complete. The session id in it equals the pid because the program leads its
    // own session.
    ASSERT_EQ(waitpid(left.pid, &status, 0), left.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5);
    EXPECT_EQ(atoi(readFile("/tmp/session.out").c_str()), left.pid);
    EXPECT_FALSE(ylib::spawn::RunDetached({"/usr/bin/zelk_not_there"}).Started());
}

// ---- The secret run --------------------------------------------------------

int tempFile(const char *name)
{
    // Close-on-exec keeps this descriptor itself out of started programs, so the child's text
    // lands in the file only if the runner puts it on the child's output.
    return open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

TEST(ProcSecretRun, SecretOnlyOnStandardInputAndEnvironmentExact)
{
    setenv("ZELK_LEAK", "must-not-reach", 1);
    // Other users can commonly read a process's arguments in /proc/<pid>/cmdline, so a secret must
    // not travel there. The body saves its command line and environment to be searched for it, and
    // writes one line to each output to show that they are kept apart.
    ylib_testing::StandinProgram tool(
        "/usr/zelk/bin/net",
        "cat > /tmp/net.stdin; env > /tmp/net.env; tr -d '\\000' < /proc/$$/cmdline > /tmp/net.cmd\n"
        "echo joined; echo warned >&2; exit 7");
    const char *argv[] = {"/usr/zelk/bin/net", "ads", "join", "-U", "admin", nullptr};
    // This list is the whole environment of the child and not an addition to the caller's, so
    // ZELK_LEAK must be missing from the dump.
    const char *envp[] = {"PATH=/bin:/usr/bin", "KRB5CCNAME=/tmp/krb5cc_join", nullptr};
    int out = tempFile("/tmp/net.out");
    int err = tempFile("/tmp/net.err");
    ASSERT_GE(out, 0);
    ASSERT_GE(err, 0);
    EXPECT_EQ(YLIBCProcExecWithSecret(argv[0], argv, envp, "s3cr3t pass\n", out, err), 7);
    close(out);
    close(err);

    auto calls = tool.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"ads", "join", "-U", "admin"}));
    // The secret arrives byte for byte: the newline is the one the caller put in, and the runner
    // adds none.
    EXPECT_EQ(calls[0].input, "s3cr3t pass\n");
    for (const auto &arg : calls[0].args)
        EXPECT_EQ(arg.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(readFile("/tmp/net.cmd").find("s3cr3t"), std::string::npos);
    const std::string env = readFile("/tmp/net.env");
    EXPECT_NE(env.find("KRB5CCNAME=/tmp/krb5cc_join\n"), std::string::npos) << env;
    EXPECT_NE(env.find("PATH=/bin:/usr/bin\n"), std::string::npos) << env;
    EXPECT_EQ(env.find("ZELK_LEAK"), std::string::npos) << env;
    EXPECT_EQ(env.find("s3cr3t"), std::string::npos) << env;
    EXPECT_EQ(readFile("/tmp/net.out"), "joined\n");
    EXPECT_EQ(readFile("/tmp/net.err"), "warned\n");
}

TEST(ProcSecretRun, ChildThatNeverReadsAndRefusedArguments)
{
    // The secret waits in the pipe; a child that ignores it does not hang us.
    script("/usr/bin/zelk_deaf", "exit 0");
    const char *argv[] = {"/usr/bin/zelk_deaf", nullptr};
    // The largest secret that is allowed. Nobody reads it and the call must still return; one byte
    // more is refused further down.
    std::string big(YLIB_PROC_SECRET_MAX, 'x');
    EXPECT_EQ(YLIBCProcExecWithSecret(argv[0], argv, nullptr, big.c_str(), -1, -1), 0);

    // No secret: standard input is empty.
    script("/usr/bin/zelk_stdin", "/usr/bin/wc -c > /tmp/stdin.count");
    const char *argv2[] = {"/usr/bin/zelk_stdin", nullptr};
    EXPECT_EQ(YLIBCProcExecWithSecret(argv2[0], argv2, nullptr, nullptr, -1, -1), 0);
    EXPECT_EQ(readFile("/tmp/stdin.count"), "0\n");

    const std::string tooBig(YLIB_PROC_SECRET_MAX + 1, 'x');
    // Opening and closing a file yields a number that is certainly not open. It stays so only
    // while nothing else opens a file before its row is reached.
    int closedFd = tempFile("/tmp/closed");
    close(closedFd);
    struct Case {
        const char *name;
        const char *prog;
        const char *const *argv;
        const char *secret;
        int fdOut;
    } cases[] = {
        {"no program", nullptr, argv, "pw", -1},
        {"no arguments", argv[0], nullptr, "pw", -1},
        {"secret too big", argv[0], argv, tooBig.c_str(), -1},
        {"closed descriptor", argv[0], argv, "pw", closedFd},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        YLIBCErrorSetCode(0);
        EXPECT_EQ(YLIBCProcExecWithSecret(c.prog, c.argv, nullptr, c.secret, c.fdOut, -1), -1);
        EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    }
}

// ---- Process look-ups ------------------------------------------------------

TEST(ProcLookup, NamesMatchExactly)
{
    using ylib::proc_table::NameMatches;
    using ylib::proc_table::ProcessNames;
    // A bare name must equal the whole last part and a path the whole path, so "winbind" and
    // "sbin/winbindd" fail. The kernel cuts comm to 15 characters, so "zelk_long_scrip" can be
    // completed only from argv1. That argument counts as a script only when comm agrees with it:
    // with comm "sh", /sbin/dhcpcd is an ordinary argument.
    struct Case {
        const char *comm;
        const char *argv0;
        const char *argv1;
        bool kernel;
        const char *name;
        bool match;
    } cases[] = {
        {"winbindd", "/usr/zelk/sbin/winbindd", "", false, "winbindd", true},
        {"winbindd", "/usr/zelk/sbin/winbindd", "", false, "/usr/zelk/sbin/winbindd", true},
        {"winbindd", "/usr/zelk/sbin/winbindd", "", false, "winbind", false},
        {"winbindd", "/usr/zelk/sbin/winbindd", "", false, "sbin/winbindd", false},
        {"ftpd", "ftpd", "", false, "ftpd", true},
        {"proftpd", "/usr/sbin/proftpd", "", false, "ftpd", false},
        {"sshd", "sshd: admin@pts/0", "", false, "sshd", true},
        {"dhcpcd", "/sbin/dhcpcd", "", false, "/sbin/dhcpcd", true},
        {"nfsd", "", "", true, "[nfsd]", true},
        {"nfsd", "", "", true, "nfsd", true},
        {"nfsd", "", "", true, "[nfs]", false},
        // Scripts: named after the script, run by the interpreter.
        {"adsl-connect", "/bin/sh", "/usr/sbin/adsl-connect", false, "adsl-connect", true},
        {"adsl-connect", "/bin/sh", "/usr/sbin/adsl-connect", false, "/usr/sbin/adsl-connect",
         true},
        {"adsl-connect", "/bin/sh", "/usr/sbin/adsl-connect", false, "sh", true},
        {"zelk_long_scrip", "/bin/sh", "/usr/bin/zelk_long_script", false, "zelk_long_script",
         true},
        // A plain argument that happens to be a path is no script.
        {"sh", "/bin/sh", "/sbin/dhcpcd", false, "/sbin/dhcpcd", false},
        {"sh", "/bin/sh", "-c", false, "-c", false},
        {"x", "x", "", false, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.comm) + " / " + c.argv0 + " " + c.argv1 + " ? " + c.name);
        // ProcessNames takes the kernel flag before argv1, while the table has them the other way
        // round.
        ProcessNames names{c.comm, c.argv0, c.kernel, c.argv1};
        EXPECT_EQ(NameMatches(names, c.name), c.match);
    }
}

TEST(ProcLookup, PsCountsLiveProcessesOfTheNameOnly)
{
    const std::string idle = std::string(kReadyLine) + idleLine();
    script("/usr/bin/zelkworker", idle);
    script("/usr/bin/zelkworker2", idle);
    std::vector<pid_t> started;
    for (int i = 0; i < 5; ++i)
        started.push_back(startProgram("/usr/bin/zelkworker"));
    started.push_back(startProgram("/usr/bin/zelkworker2"));
    // A process that only carries the name among its arguments.
    started.push_back(startProgram("/bin/sh", {"-c", "sleep 30; :", "zelkworker"}));
    // An ended process still waiting to be collected.
    script("/usr/bin/zelkquick", "exit 0");
    // Left uncollected until the end of the test, so it keeps its /proc entry as an ended process
    // while the counts are made.
    pid_t zombie = startProgram("/usr/bin/zelkquick");
    ASSERT_TRUE(processEndsWithin(zombie, 60000ms));
    // The last entry is skipped, because that shell runs a plain sleep and never makes a marker;
    // waiting for it would take the full minute and fail.
    for (size_t i = 0; i + 1 < started.size(); ++i)
        ASSERT_TRUE(readyWithin(started[i]));

    // The array has one place more than the call is told of, and its -7 must survive. The result
    // counts all 5 matches although only 2 pids fit.
    pid_t pids[3] = {0, 0, -7};
    EXPECT_EQ(YLIBCProcPs("zelkworker", pids, 2), 5);
    EXPECT_GT(pids[0], 0);
    EXPECT_GT(pids[1], 0);
    EXPECT_EQ(pids[2], -7);
    // Four rows must find nothing: the beginning of a name, its end, an ended process and a path
    // that lacks its first part. "zelkworker2" must not add to the count of "zelkworker" either.
    struct Case {
        const char *name;
        int count;
    } cases[] = {{"zelkworker", 5}, {"zelkworker2", 1}, {"zelkwork", 0},
                 {"orker", 0},      {"zelkquick", 0},   {"/usr/bin/zelkworker", 5},
                 {"/bin/zelkworker", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pid_t room[16];
        EXPECT_EQ(YLIBCProcPs(c.name, room, 16), c.count);
        EXPECT_EQ(YLIBCProcIsProcAlive(c.name), c.count > 0 ? 1 : 0);
        EXPECT_EQ(YLIBCProcPsFind(c.name), c.count > 0 ? 1 : 0);
    }
    YLIBCErrorSetCode(0);
    EXPECT_EQ(YLIBCProcIsProcAlive(nullptr), 0);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(YLIBCProcPs(nullptr, pids, 2), -1);
    for (pid_t p : started)
        reap(p);
    waitpid(zombie, nullptr, 0);
}

TEST(ProcLookup, KillTermsThenKillsStubbornProcesses)
{
    // The marker comes after the trap. A TERM sent before that point would end the script, and the
    // SIGKILL expected below would never be seen.
    script("/usr/bin/zelkstubborn",
           "trap '' TERM\n" + std::string(kReadyLine) + "while :; do " + idleLine() + "; done");
    script("/usr/bin/zelkpolite", std::string(kReadyLine) + idleLine());
    pid_t stubborn = startProgram("/usr/bin/zelkstubborn");
    pid_t polite[2] = {startProgram("/usr/bin/zelkpolite"), startProgram("/usr/bin/zelkpolite")};
    for (pid_t p : {stubborn, polite[0], polite[1]})
        ASSERT_TRUE(readyWithin(p));

    // The result is the number of processes signalled. Collecting the child ourselves shows which
    // signal ended it: SIGKILL, as TERM was ignored.
    EXPECT_EQ(YLIBCProcKill("zelkstubborn", 0), 1);
    int status = 0;
    ASSERT_EQ(waitpid(stubborn, &status, 0), stubborn);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    // With 1 as second argument there is no TERM first. These scripts do not trap it and would
    // have died of it, so SIGKILL as the cause shows that it was not sent.
    EXPECT_EQ(YLIBCProcKill("zelkpolite", 1), 2);
    for (pid_t p : polite) {
        ASSERT_EQ(waitpid(p, &status, 0), p);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    // Both were collected above, so no process has the name any more. That is a plain 0, unlike
    // the null name, which is an error.
    EXPECT_EQ(YLIBCProcKill("zelkpolite", 0), 0);
    YLIBCErrorSetCode(0);
    EXPECT_EQ(YLIBCProcKill(nullptr, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
}

// ---- Pid files ---------------------------------------------------------------

TEST(ProcPidFiles, ReadSignalAndAliveTests)
{
    // Once this child is collected its number belongs to no process, which gives a well-formed pid
    // file without an owner.
    pid_t dead = startProgram("/bin/true");
    waitpid(dead, nullptr, 0);
    writeFile("/var/run/dead.pid", std::to_string(dead) + "\n");

    ASSERT_EQ(YLIBCProcWritePid("/var/run/self.pid"), 0);
    EXPECT_EQ(readFile("/var/run/self.pid"), std::to_string(getpid()) + "\n");
    struct stat st;
    ASSERT_EQ(stat("/var/run/self.pid", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Reading gives 0 for a file without a usable number and -1 for no file, but signalling
    // answers 0x0900 to both and keeps 0x8100 for a pid with no process. "-5" must not pass, as
    // kill would take it for process group 5, and 99999999999 does not fit a 32-bit pid.
    struct Case {
        const char *path;
        const char *content; // nullptr: no file
        int read;            // YLIBCProcReadPidFile; -2: the caller's pid
        int signal;          // YLIBCProcSignalByPidFile(path, 0)
        int code;
    } cases[] = {
        {"/var/run/self.pid", nullptr, -2, 0, 0},
        {"/var/run/empty.pid", "", 0, -1, 0x0900},
        {"/var/run/words.pid", "abc\n", 0, -1, 0x0900},
        {"/var/run/minus.pid", "-5\n", 0, -1, 0x0900},
        {"/var/run/huge.pid", "99999999999\n", 0, -1, 0x0900},
        {"/var/run/missing.pid", nullptr, -1, -1, 0x0900},
        {"/var/run/dead.pid", nullptr, static_cast<int>(dead), -1, 0x8100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Rows without content rely on what was set up above, the pid files of this process and of
        // the dead one, or on the file not being there.
        if (c.content)
            writeFile(c.path, c.content);
        EXPECT_EQ(YLIBCProcReadPidFile(c.path), c.read == -2 ? getpid() : c.read);
        YLIBCErrorSetCode(0);
        // Signal 0 delivers nothing and only tests whether the process exists, so the test can aim
        // it at itself.
        EXPECT_EQ(YLIBCProcSignalByPidFile(c.path, 0), c.signal);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
        EXPECT_EQ(YLIBCProcIsAliveByPidFile(c.path), c.signal == 0 ? 1 : 0);
    }
    YLIBCErrorSetCode(0);
    EXPECT_EQ(YLIBCProcSignalByPidFile("/var/run/self.pid", -1), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), 0x0D00);
    EXPECT_EQ(YLIBCProcReadPidFile(nullptr), -1);
    EXPECT_EQ(YLIBCProcWritePid(nullptr), -1);
    EXPECT_EQ(YLIBCProcWritePid("/no/such/dir/x.pid"), -1);

    EXPECT_EQ(YLIBCProcIsPidAlive(getpid()), 1);
    EXPECT_EQ(YLIBCProcIsPidAlive(dead), 0);
    // kill would accept 0 and -1 as the caller's own group and as every process it may signal.
    // They must be ruled out as pids, or both would look alive.
    EXPECT_EQ(YLIBCProcIsPidAlive(0), 0);
    EXPECT_EQ(YLIBCProcIsPidAlive(-1), 0);
}

// ---- Module test and shell escape -------------------------------------------

TEST(ProcModule, FolderFileAndMissing)
{
    // The module table is read-only here: a tmpfs stands in for it.
    ASSERT_EQ(mount("tmpfs", "/sys/module", "tmpfs", 0, "size=1m"), 0) << strerror(errno);
    ylib_testing::makeDir("/sys/module/md_mod");
    writeFile("/sys/module/plainfile", "");
    // A folder means loaded and a missing entry is a plain 0 without an error, but a file in that
    // place is an error of its own. The last name leads to the existing md_mod folder, so it is
    // refused for its form.
    struct Case {
        const char *name;
        int result;
        int code;
    } cases[] = {
        {"md_mod", 1, 0},      {"no_such_mod", 0, 0}, {"plainfile", -1, 0xA000},
        {"", -1, 0x0D00},      {nullptr, -1, 0x0D00}, {"../module/md_mod", -1, 0x0D00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        YLIBCErrorSetCode(0);
        EXPECT_EQ(YLIBCProcModuleIsLoad(c.name), c.result);
        EXPECT_EQ(YLIBCErrorGetCode(), c.code);
    }
}

TEST(ProcEscape, EveryByteEscapedAndShortBuffersRefused)
{
    // A text of n characters needs 2n + 1 bytes, so "abc" fits in 7. In 6 only two pairs and the
    // end mark fit, and the call fails with "\a\b" in the buffer. "x" in 2 leaves an empty string,
    // since a pair is written whole or not at all.
    struct Case {
        const char *text;
        size_t size;
        int result;
        const char *out;
    } cases[] = {
        {"abc", 7, 0, "\\a\\b\\c"},
        {"abc", 6, -1, "\\a\\b"},
        {"a b;'", 11, 0, "\\a\\ \\b\\;\\'"},
        {"", 1, 0, ""},
        {"x", 2, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.size));
        char out[32];
        // The filler makes a write behind the stated size visible: out[c.size] is the first byte
        // the call must leave alone.
        memset(out, '#', sizeof out);
        EXPECT_EQ(YLIBCStrBackslashEscape(c.text, out, c.size), c.result);
        EXPECT_STREQ(out, c.out);
        EXPECT_EQ(out[c.size], '#') << "wrote past the buffer";
    }
    char out[4];
    EXPECT_EQ(YLIBCStrBackslashEscape(nullptr, out, sizeof out), -1);
    EXPECT_EQ(YLIBCStrBackslashEscape("a", nullptr, 4), -1);
    EXPECT_EQ(YLIBCStrBackslashEscape("a", out, 0), -1);

    // Through a shell each escaped character stands for itself.
    char cmd[256] = "printf %s ";
    // Written behind the 10 characters already in cmd, where 246 bytes remain, so 200 is within
    // bounds. Unescaped, the shell would expand $HOME, end the command at the semicolon and try to
    // run x.
    ASSERT_EQ(YLIBCStrBackslashEscape("it's $HOME;`x`", cmd + strlen(cmd), 200), 0);
    strcat(cmd, " > /tmp/escaped");
    ASSERT_EQ(YLIBCProcSystem(cmd), 0);
    EXPECT_EQ(readFile("/tmp/escaped"), "it's $HOME;`x`");
    EXPECT_EQ(YLIBCProcSystem(nullptr), 0);
    // The result is a wait status as system gives it and not the exit code, so 3 comes back as
    // 768.
    EXPECT_EQ(YLIBCProcSystem("exit 3"), 3 << 8);
}

TEST(ProcFork, CloseIoAndDetachedGrandchild)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = YLIBCProcForkCloseIO();
    if (pid == 0) {
        // Standard output is /dev/null now: this reaches nobody.
        char link[64] = {0};
        // readlink adds no end mark, so one byte is held back and the zeroed buffer ends the text.
        ssize_t n = readlink("/proc/self/fd/1", link, sizeof link - 1);
        _exit(n > 0 && strcmp(link, "/dev/null") == 0 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto start = Clock::now();
    // Returns 0 in the grandchild and 1, not a pid, in the caller, which therefore has nothing to
    // wait for. The pipe is how the grandchild reports back.
    int r = YLIBCProcForkNoWaitChild();
    if (r == 0) {
        // The grandchild: its parent has ended, so init owns it.
        char ppid[32];
        int n = snprintf(ppid, sizeof ppid, "%d", getppid());
        if (write(fds[1], ppid, static_cast<size_t>(n)) < 0) {
        }
        _exit(0);
    }
    // With our own write end still open, the read below would block for ever if the grandchild
    // ended without writing.
    close(fds[1]);
    EXPECT_EQ(r, 1);
    EXPECT_LT(secondsSince(start), 15.0) << "the caller waits only for the middle child";
    char buf[32] = {0};
    // Blocks until the grandchild has written, so no polling is needed. One byte of the zeroed
    // buffer stays free to end the text for atoi.
    ASSERT_GT(read(fds[0], buf, sizeof buf - 1), 0);
    EXPECT_NE(atoi(buf), getpid());
    close(fds[0]);
}

} // namespace
