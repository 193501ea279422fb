// The fixture builder: what a test puts in its throw-away root before it runs
// the real code on the literal paths. Every test case already runs inside a
// root of its own (sandbox_run), so nothing here ever reaches this machine and
// nothing needs undoing for the next test; the mounts and the log socket are
// still owned by objects, so a test can take them away mid-way and see the
// code cope. A fixture that cannot be built throws FixtureError with the path
// and the reason, so the test stops and says why.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace ylib_testing {

struct FixtureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes a file with exactly this content, owner and mode (umask does not
// apply), creating missing parent folders (root, 0755).
void writeFile(const std::string &path, std::string_view content, mode_t mode = 0644,
               uid_t owner = 0, gid_t group = 0);

// Makes a folder (and missing parents) and gives it this owner and mode, also
// when it is already there.
void makeDir(const std::string &path, mode_t mode = 0755, uid_t owner = 0, gid_t group = 0);

// The whole content of a file; throws when it cannot be read.
std::string readFile(const std::string &path);

// Writes the file's text again with `from` replaced by `to`, in place (the
// same file) or as a new file renamed over it, and puts back the exact
// modification time it had: only its change time, its size or its inode
// tell the two texts apart. Throws when it cannot.
void rewriteKeepingTime(const std::string &path, const std::string &from, const std::string &to,
                        bool inPlace);

// Removes a file or a whole tree (links themselves, never what they lead
// to), in this process: tables that start each row afresh would otherwise
// pay for an rm process per row. Nothing there is no failure; anything left
// behind throws.
void removeTree(const std::string &path);
// Removes everything inside a folder and keeps the folder (a mount point);
// no folder there: nothing to do.
void emptyFolder(const std::string &path);

// Waits, up to 5 s, until the coarse clock the file system stamps with is
// past the file's last change: a reader keeps answers for a file it found
// unchanged only for a change older than its look. Throws when it cannot.
void waitPastLastChange(const std::string &path);

// What a program did: its exit status (128+signal when a signal ended it,
// 127 when it could not be started) and everything it wrote.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program (looked up in PATH when the name has no slash) with these
// arguments, argv[0] first. Standard input is the given text, or /dev/null.
RunResult run(const std::vector<std::string> &argv,
              const std::optional<std::string> &input = std::nullopt);

// The same, with standard error on a pseudo-terminal, as for a person who
// runs the program by hand (raw mode: the lines come as written). err holds
// what reached the terminal before the program and every holder of the
// terminal were gone, or 5 s after the program ended.
RunResult runWithTerminalErr(const std::vector<std::string> &argv);

inline constexpr std::uint64_t kMiB = 1024 * 1024;

// A tmpfs of a size (rounded up to whole pages) mounted at a path while the
// object lives. The source name is what /proc/mounts shows as the device, so
// "/dev/sda1" makes it pass for the disk's system partition.
class Volume {
public:
    Volume(std::string path, std::uint64_t bytes, std::string source = "tmpfs");
    ~Volume();
    Volume(const Volume &) = delete;
    Volume &operator=(const Volume &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// A tmpfs over /proc/sys/kernel while the object lives, holding a copy of the
// kernel's own top-level entries plus the given ones (names relative to
// /proc/sys/kernel, e.g. "zelk_hw_version"; end values with a newline as the
// kernel does).
class KernelEntries {
public:
    explicit KernelEntries(const std::map<std::string, std::string> &entries);
    ~KernelEntries();
    KernelEntries(const KernelEntries &) = delete;
    KernelEntries &operator=(const KernelEntries &) = delete;
};

// One call of a stand-in program, as it recorded itself.
struct ProgramCall {
    std::string program;            // the literal path it was installed at
    std::vector<std::string> args;  // without argv[0]
    std::string input;              // all of its standard input
};

// Every call of every stand-in program so far, in the order they started.
std::vector<ProgramCall> recordedCalls();

// A stand-in program at a literal path: a /bin/sh script that first records
// the call (arguments one per line, standard input) in the control folder and
// then runs the body with the recorded input as its standard input. The
// program stays when the object goes; the root dies with the test anyway.
// A stand-in that takes a password on its standard input reads that input
// itself and leaves it out of its record (Private).
enum class StandinInput { Recorded, Private };
class StandinProgram {
public:
    StandinProgram(std::string path, std::string_view body,
                   StandinInput input = StandinInput::Recorded);
    const std::string &path() const { return path_; }
    // This program's calls, in order.
    std::vector<ProgramCall> calls() const;

private:
    std::string path_;
};

// The system log: a datagram socket bound at /dev/log while the object lives.
// Each line is the message without its "<priority>" and time stamp, e.g.
// "updater[12]: file.cpp:42 text".
class SyslogCapture {
public:
    SyslogCapture();
    ~SyslogCapture();
    SyslogCapture(const SyslogCapture &) = delete;
    SyslogCapture &operator=(const SyslogCapture &) = delete;

    std::vector<std::string> lines() const;
    // Waits until a line contains the text; false when none came in time.
    // It returns as soon as the line is in, so the default leaves a wide
    // margin for a loaded machine at no cost to a passing test; a test that
    // expects no such line gives its own short time.
    bool waitFor(std::string_view text,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    // The same for the first line that the test accepts.
    bool waitForLine(const std::function<bool(const std::string &)> &match,
                     std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

private:
    void receive();

    int socket_ = -1;
    int stop_[2] = {-1, -1};
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> lines_;
    std::thread reader_;
};

} // namespace ylib_testing
