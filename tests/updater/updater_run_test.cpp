// Whole runs of the updater program: its options, its modes and the start
// of a full update, with what each run leaves in the progress file and the
// update log.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/internal/fd_io.h"
#include "testing/preload/control.h"
#include "testing/support/compare/progress_records.h"
#include "testing/support/fixtures/sim_board.h"
#include "testing/support/fixtures/updater_tests.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/net_link.h"
#include "testing/support/standins/standin.h"
#include "testing/support/standins/standin_devices.h"
#include "updt_report.h"

namespace {

using namespace ylib_testing;

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A network install runs without "/initrd".
void SetNetworkInstall(bool network)
{
    if (network)
        rmdir("/initrd");
    else
        makeDir("/initrd");
}

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(int fd)
{
    std::string text;
    ylib::ReadAll(fd, text);
    return text;
}

struct Launch {
    std::string argv0 = kUpdaterProgram;
    std::string cwd = "/";
    bool asNobody = false;
    bool freshFiles = true;  // remove the progress file and the update log first
};

// Runs the program with a fresh progress file and update log.
Result RunUpdater(const std::vector<std::string> &args, const Launch &how = {})
{
    if (how.freshFiles) {
        std::remove(UPDT_PROGRESS_FILE);
        std::remove(UPDT_UPDATE_LOG_FILE);
    }
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (chdir(how.cwd.c_str()) != 0) _exit(120);
        if (how.asNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(121);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(how.argv0.c_str()));
        for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(kUpdaterProgram.c_str(), argv.data());
        _exit(122);
    }
    close(out[1]);
    close(err[1]);
    Result r;
    r.out = ReadAll(out[0]);
    r.err = ReadAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

const char *const kUsage[] = {
    "updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version file]] [-d vol]",
    " -g: for group update",
    " -c: Do configuration upgrade",
    " -p: version file path for '-c' option ",
    " -v: specify an avaible volume for upgrade task.",
    " -x: decompress hda1.tgz to ZelkUpgrade.tar, default to mv hda1.tgz to ZelkUpgrade.tar.gz",
    " -d: specify an upd@ter path and check version of system on disk.",
};

TEST(UpdaterOptions, HelpPrintsTheBannerAndTheUsageAfterStartingTheFiles)
{
    for (const auto &args : std::vector<std::vector<std::string>>{{"-h"}, {"-h", "-q"}, {"-x", "-h"}}) {
        SCOPED_TRACE(args.back());
        const Result r = RunUpdater(args);
        EXPECT_EQ(r.status, 0);
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 8u) << r.out;
        EXPECT_FALSE(lines[0].empty());
        for (size_t i = 0; i < 7; ++i) EXPECT_EQ(lines[i + 1], kUsage[i]);
        EXPECT_EQ(r.out.back(), '\n');
        EXPECT_EQ(readFile(UPDT_PROGRESS_FILE), "A:0:      ");
        EXPECT_EQ(updateLogTexts(), std::vector<std::string>{"Start of the update..."});
    }
}

// The log is trimmed before the run's first line goes in: a log of 10000
// bytes keeps them, one of 10001 holds only the new line.
TEST(UpdaterOptions, EveryRunTrimsTheUpdateLogBeforeItsFirstLine)
{
    for (size_t size : {10000u, 10001u}) {
        SCOPED_TRACE(size);
        writeFile(UPDT_UPDATE_LOG_FILE, std::string(size - 1, 'x') + "\n");
        ASSERT_EQ(RunUpdater({"-h"}, {.freshFiles = false}).status, 0);
        const std::string log = readFile(UPDT_UPDATE_LOG_FILE);
        const std::string kept = size == 10000 ? std::string(size - 1, 'x') + "\n" : "";
        ASSERT_GT(log.size(), kept.size());
        EXPECT_EQ(log.substr(0, kept.size()), kept);
        EXPECT_EQ(Lines(log.substr(kept.size())).size(), 1u);
    }
}

// Each row: the arguments, the exit status, and whether the argument was
// refused as too long. Arguments at the size of their buffer are taken;
// one more character is refused (never cut). Rows that get past the options
// start a full update from a program path without "/" (so in
// "<volume>/upd@te", missing here: code 3) or the on-disk check of a
// network install, which fails to mount the disk here (code 5).
TEST(UpdaterOptions, BadOptionsMissingArgumentsAndOverLongArgumentsGiveMinusOne)
{
    const std::string s31(31, 'v'), s63(63, 'c'), s127(127, 'p');
    struct Case {
        std::vector<std::string> args;
        int status;
        bool tooLong;
    };
    const Case cases[] = {
        {{"-q"}, 255, false},
        {{"-g", "-z"}, 255, false},
        {{"-v"}, 255, false},
        {{"-r"}, 255, false},
        {{"-c"}, 255, false},
        {{"-p"}, 255, false},
        {{"-d"}, 255, false},
        {{"-v", "/" + s31.substr(1)}, 3, false},
        {{"-v", "/" + s31}, 255, true},
        {{"-r", "/" + s31.substr(1)}, 3, false},
        {{"-r", "/" + s31}, 255, true},
        {{"-d", "/" + s31.substr(1)}, 5, false},
        {{"-d", "/" + s31}, 255, true},
        {{"-d", "/x", "-c", s63}, 5, false},
        {{"-d", "/x", "-c", s63 + "c"}, 255, true},
        {{"-d", "/x", "-p", s127}, 5, false},
        {{"-d", "/x", "-p", s127 + "p"}, 255, true},
    };
    SetNetworkInstall(true);
    for (const auto &c : cases) {
        std::string shown;
        for (const auto &a : c.args)
            shown += (a.size() > 8 ? a.substr(0, 4) + "..(" + std::to_string(a.size()) + ")" : a) + " ";
        SCOPED_TRACE(shown);
        SyslogCapture syslog;
        const Result r = RunUpdater(c.args, {.argv0 = "updater"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.find("too long") != std::string::npos, c.tooLong) << r.err;
        if (c.status == 255) {
            // getopt's own message, or ours, on standard error and in the
            // system log; nothing written after the first record and the
            // first log line.
            EXPECT_NE(r.err, "");
            EXPECT_TRUE(syslog.waitFor(c.tooLong ? "is too long" : "updater: invalid option [?]"));
            EXPECT_EQ(readFile(UPDT_PROGRESS_FILE), "A:0:      ");
            EXPECT_EQ(updateLogTexts(), std::vector<std::string>{"Start of the update..."});
        }
    }
}

TEST(UpdaterModes, OnDiskCheckWinsAndNeedsANetworkInstall)
{
    writeFile("/tmp/VERSION", "buildnumber=\"1000\"\n");
    SetNetworkInstall(false);
    EXPECT_EQ(RunUpdater({"-d", "/x"}).status, 255);

    SetNetworkInstall(true);
    const int onDisk = RunUpdater({"-d", "/x"}).status;
    EXPECT_NE(onDisk, 255);
    const int config = RunUpdater({"-c", "all", "-p", "/tmp/VERSION"}).status;
    EXPECT_NE(config, onDisk);
    EXPECT_EQ(RunUpdater({"-c", "all", "-p", "/tmp/VERSION", "-d", "/x"}).status, onDisk);
    EXPECT_EQ(RunUpdater({"-d", "/x", "-c", "all", "-p", "/tmp/VERSION"}).status, onDisk);

    // Neither mode writes a progress record or a log line of its own.
    EXPECT_EQ(readFile(UPDT_PROGRESS_FILE), "A:0:      ");
    EXPECT_EQ(updateLogTexts(), std::vector<std::string>{"Start of the update..."});
}

TEST(UpdaterModes, ConfigurationUpgradeWithoutVersionFileGivesMinusOne)
{
    for (bool network : {false, true}) {
        SetNetworkInstall(network);
        SyslogCapture syslog;
        EXPECT_EQ(RunUpdater({"-c", "all"}).status, 255);
        EXPECT_TRUE(syslog.waitFor(" bad parameters"));
        EXPECT_EQ(readFile(UPDT_PROGRESS_FILE), "A:0:      ");
    }
}

// The patch directory is the folder of the program's own path, or
// "upd@te" of the volume for a path without "/". A run that gets into it
// goes on to the analysis, which refuses this empty patch (code 7, the
// patch's "VERSION"); one that cannot change into it ends with code 3.
TEST(UpdaterFullUpdate, PatchDirectoryComesFromTheProgramPath)
{
    const std::string longDir = "/tmp/" + std::string(250, 'a');  // 255 characters
    struct Case {
        const char *name;
        std::string argv0;
        std::vector<std::string> args;
        std::vector<std::string> folders;
        int code;
    };
    const Case cases[] = {
        {"no slash: the volume's folder", "updater", {}, {"/volume1/upd@te"}, 7},
        {"no slash, folder missing", "updater", {}, {"/volume1"}, 3},
        {"no slash: the -v volume's folder", "updater", {"-v", "/volume2"}, {"/volume2/upd@te"}, 7},
        {"no slash: not the default volume with -v", "updater", {"-v", "/volume2"},
         {"/volume1/upd@te"}, 3},
        {"only slash first: empty folder name", "/updater", {}, {"/volume1/upd@te"}, 3},
        {"folder of the path", "/tmp/pd/updater", {}, {"/tmp/pd"}, 7},
        {"folder of the path missing", "/tmp/pd/updater", {}, {}, 3},
        // Cut to its buffer it would name the existing 255-character folder.
        {"over-long folder is refused", longDir + "bb/updater", {}, {longDir, longDir + "bb"}, 3},
    };
    SetNetworkInstall(false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *dir : {"/volume1/upd@te", "/volume2/upd@te", "/tmp/pd"}) rmdir(dir);
        rmdir((longDir + "bb").c_str());
        for (const auto &f : c.folders) makeDir(f);
        SyslogCapture syslog;
        const Result r = RunUpdater(c.args, {.argv0 = c.argv0});
        EXPECT_EQ(r.status, c.code);
        if (c.code == 3) {
            EXPECT_TRUE(syslog.waitFor("fail to chdir, errno = "));
        }
        EXPECT_EQ(readFile(UPDT_PROGRESS_FILE), "A:-" + std::to_string(c.code) + ":      ");
        EXPECT_EQ(updateLogTexts(), (std::vector<std::string>{
                                  "Start of the update...",
                                  "Failed to accomplish the update! (errno = " + std::to_string(c.code) + ")"}));
    }
}

// The run ends at once, before the clean-up: the release of the MTD
// buffer, made to fail here, would otherwise turn the code into 23.
TEST(UpdaterFullUpdate, StartingDirectoryThatCannotBeOpenedEndsWithCode1)
{
    ylib_testing::addFault({.call = "syscall", .request = 405, .nth = 0, .error = 5});
    SetNetworkInstall(false);

    // The fault in force: a run that reaches the clean-up ends with 23.
    const Result control = RunUpdater({}, {.argv0 = "updater", .cwd = "/tmp"});
    EXPECT_EQ(control.status, 23);
    EXPECT_EQ(readFile(UPDT_PROGRESS_FILE), "A:-23:      ");

    // Without read permission on the folder it is in, the program (not
    // root) cannot open "." at all.
    makeDir("/tmp/noread", 0311);
    SyslogCapture syslog;
    const Result r = RunUpdater({}, {.argv0 = "updater", .cwd = "/tmp/noread", .asNobody = true});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(syslog.waitFor("fail to open current directory. errno=13, "));
    EXPECT_EQ(readFile(UPDT_PROGRESS_FILE), "A:-1:      ");
}

// The clean-up of a run that got past the opening of the starting
// directory: eth0 gets its MTU back however the run ended, and a release of
// the MTD buffer that fails turns even a finished update into code 23,
// reported under the stage the run had reached. A group update of a board
// keeps the run short: no analysis, no backup, no move.
TEST(UpdaterFullUpdate, CleanUpRestoresTheMtuAndAFailedReleaseEndsWith23)
{
    struct Case {
        const char *name;
        unsigned failedCall;  // which call of system call 405 fails (1 reserve, 2 release); 0 none
        int status;
        std::vector<std::string> tail;  // the last progress records
        std::vector<std::string> log;
    };
    const std::string done = "Congratulation!! The update has been completed!!";
    const Case cases[] = {
        {"finished", 0, 0, {"C 100", "R 0", "R 0"}, {"Start of the update...", done}},
        {"release fails after the update", 2, 23, {"C 100", "R 0", "R -23"},
         {"Start of the update...", done, "Failed to accomplish the update! (errno = 23)"}},
        {"reservation fails", 1, 23, {"A 0", "A 10", "A -23"},
         {"Start of the update...", "Failed to accomplish the update! (errno = 23)"}},
    };
    const ylib_testing::SimBoard board = ylib_testing::fullBoard();
    const std::string patchDir = "/tmp/upd@te";
    SetNetworkInstall(false);
    ylib_testing::skipPauses();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ylib_testing::clearFaults();
        ylib_testing::run({"/bin/rm", "-rf", patchDir});
        ylib_testing::installBoard(board, patchDir);
        writeFile("/etc/zelkinfo.conf", "eth0_mtu=\"9000\"\n");
        ylib_testing::run({"/sbin/ip", "link", "del", "eth0"});
        ylib_testing::addEth0(9000);
        if (c.failedCall) ylib_testing::addFault({"syscall", "*", 405, c.failedCall, EIO});
        ASSERT_EQ(symlink(kUpdaterProgram.c_str(), (patchDir + "/updater").c_str()), 0);

        SyslogCapture syslog;
        std::vector<std::string> records;
        Result r;
        std::remove(UPDT_UPDATE_LOG_FILE);
        {
            ylib_testing::ProgressRecords progress;  // the FIFO stands in for the file: keep it
            r = RunUpdater({"-g"}, {.argv0 = patchDir + "/updater", .freshFiles = false});
            records = progress.records();
        }
        EXPECT_EQ(r.status, c.status) << r.err;
        ASSERT_GE(records.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(records.end() - static_cast<long>(c.tail.size()), records.end()),
                  c.tail);
        EXPECT_EQ(updateLogTexts(), c.log);
        EXPECT_TRUE(syslog.waitFor("Change MTU Value of eth0 to 1500."));
        EXPECT_TRUE(syslog.waitFor("Change MTU Value of eth0 to 9000."));
        EXPECT_EQ(readFile("/etc/zelkinfo.conf"), "eth0_mtu=\"9000\"\n");
        EXPECT_EQ(ylib_testing::linkMtu("eth0"), 9000);
    }
    ylib_testing::clearFaults();
}

} // namespace
