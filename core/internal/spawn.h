// Starting another program: the one place the library makes a process that
// runs a program. posix_spawn does the set-up in the child (standard streams,
// session, working directory, other descriptors closed) without running any
// of our code there, and a pidfd lets a wait with a time limit sleep in poll
// until the child ends, with no signal handler and no polling loop (a kernel
// without pidfds gets a loop of short pauses instead).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "core/internal/fd.h"

namespace ylib::spawn {

// A standard descriptor of the child: one of the caller's descriptors, or
// one of these.
inline constexpr int kDevNull = -1; // "/dev/null" (left as the caller's when it cannot be opened)
inline constexpr int kInherit = -2; // the caller's own descriptor of that number

struct Setup {
    int in = kDevNull;
    int out = kDevNull;
    int err = kDevNull;
    bool newSession = false;        // setsid: its own session and process group
    const char *dir = nullptr;      // working directory; nullptr: the caller's
    bool closeOthers = false;       // every descriptor above 2 closed
    char *const *envp = nullptr;    // nullptr: the caller's environment
};

// A detached start: streams on "/dev/null", a new session, working folder
// "/", nothing else of the caller's descriptors (so no lock file either),
// and this environment (nullptr: the caller's).
Setup Detached(char *const *envp);

using Deadline = std::chrono::steady_clock::time_point;

class Child {
public:
    enum class Start {
        Running,     // the program runs
        NotRunnable, // a process was made, but the program could not be run
        NoProcess,   // no process could be made
    };
    enum class Waited { Ended, TimedOut, Failed };

    // Starts path with argv (argv[0] included, NULL-ended).
    Child(const char *path, char *const argv[], const Setup &setup);
    // Never waits or kills: a child that is still running goes on.
    ~Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    Start State() const { return state_; }
    pid_t Pid() const { return pid_; }

    // Waits for the end, retrying while interrupted: true with the raw
    // status; false with errno set (ECHILD: collected elsewhere).
    bool Wait(int &status);
    // Waits for the end until the deadline. Ended with the raw status;
    // TimedOut with the child still running; Failed with errno set (ECHILD:
    // collected elsewhere).
    Waited WaitUntil(Deadline deadline, int &status);
    // Sends sig to the child's process group (when it leads one) and to it.
    void Signal(int sig) const;

    // The library's result of a run: the exit code 0-255, 255 when the
    // program could not be run, -1 for an end by a signal, when no process
    // could be made or the wait failed; whenGone when the status was
    // collected elsewhere.
    int WaitResult(int whenGone);

private:
    Start state_ = Start::NoProcess;
    pid_t pid_ = -1;
    bool newSession_ = false;
    bool collected_ = false; // its pid may belong to another process now
    // invalid where the kernel has no pidfds: WaitUntil then looks at pauses
    UniqueFd pidfd_;

    Waited LookUntil(Deadline deadline, int &status);
};

// ---- A whole run -----------------------------------------------------------
// What every runner of programs asks for, in one call: the argument vector,
// the standard input (none, a buffer, a descriptor), the standard output
// (none, captured, a descriptor), waited or left to run, and a time limit.
// A run that collects a status holds the SIGCHLD guard throughout.

enum class Wait {
    Yes, // wait for the end (until the deadline, when there is one)
    No,  // start it and leave it: it stays a child of the caller
    // Start it from a child of ours that ends at once, so that init collects
    // it. The only start made by fork (and the set-up done by hand there):
    // posix_spawn cannot leave its child to init. Started() says the middle
    // child made the process; whether the program ran is not known.
    ByInit,
};

struct Command {
    std::vector<std::string> argv; // argv[0] included (may be empty with a path)
    std::string path;              // the program (no search); empty: argv[0]
    // Standard streams as descriptors (kDevNull, kInherit or the caller's),
    // session, working folder, other descriptors and environment.
    Setup setup;
    // Exactly this environment ("NAME=value" items; setup.envp unused).
    std::optional<std::vector<std::string>> env;
    // The whole standard input (setup.in unused). It is in a memory file
    // before the start, however long, so a child that reads little or
    // nothing never stalls the caller or ends it with SIGPIPE.
    std::optional<std::string_view> input;
    // Standard output into Result::out (setup.out unused), through a memory
    // file read after the end: a long answer never stalls the child, and a
    // process it left behind holding the stream does not hold up the wait.
    // Waited runs only.
    bool capture = false;
    // At most this much of the captured output is kept (Result::cut says
    // when there was more).
    std::size_t captureMax = static_cast<std::size_t>(-1);
    Wait wait = Wait::Yes;
    // A waited run still going at the deadline is sent SIGTERM and SIGKILL,
    // with its process group when it leads one, and collected.
    std::optional<Deadline> deadline;
};

struct Result {
    Child::Start start = Child::Start::NoProcess;
    // How the waited end was collected.
    enum class End {
        NotWaited,  // Wait::No or ByInit, or nothing was started
        Collected,  // status holds the raw wait status
        Gone,       // collected elsewhere
        WaitFailed, // error holds errno
    };
    End end = End::NotWaited;
    bool timedOut = false;  // killed at the deadline (then collected)
    bool noStreams = false; // the input or output file could not be made: nothing started
    int status = 0;
    int error = 0; // errno of a failed start, set-up or wait
    pid_t pid = -1;
    std::string out; // the captured standard output
    bool cut = false; // the output was longer than Command::captureMax

    // How the program ended, for a caller that tells the cases apart.
    enum class Ending {
        NotStarted,  // no process or stream could be made
        NotRunnable, // a process was made, but the program could not be run
        NotWaited,   // started and left to run
        Exited,      // ExitStatus() holds its status
        Killed,      // by a signal of its own or someone else's: Signal()
        TimedOut,    // killed at the deadline: Signal() (SIGTERM or SIGKILL)
        Lost,        // its status was collected elsewhere or the wait failed
    };
    Ending How() const;
    // The status of a normal exit (0-255); -1 for any other end.
    int ExitStatus() const;
    // The signal that ended it (Killed, TimedOut); 0 for any other end.
    int Signal() const;

    bool Started() const { return start == Child::Start::Running; }
    // The library's result of a waited run: the exit code 0-255, 255 when
    // the program could not be run, -1 for an end by a signal, when no
    // process or stream could be made or the wait failed; whenGone when
    // the status was collected elsewhere; 0 for a start not waited for.
    int Code(int whenGone) const;
    // The exit code 0-255; -1 when the program did not run (255 of Code()
    // included), ended by a signal, or its status was not had.
    int Exit() const;
};

Result Run(const Command &cmd);

// The run of YLIBCProcExec: detached (see Detached), waited, with PATH
// alone in the environment (none when the caller has no PATH).
Command DetachedPathOnly(std::vector<std::string> argv);

// ---- The small set -----------------------------------------------------------
// How the library's own code runs a program: argv[0] a full path (no
// search), every argument one of its own (no shell sees them), standard
// streams on /dev/null and everything else the caller's unless said. Each
// is one call of Run; a start that needs more (an input, an environment, a
// descriptor of the caller's) builds its Command and calls Run itself.
// Result::How() tells a normal exit, a signal and a time-out apart; Exit()
// is the plain exit code.

// Runs and waits for the end, however long it takes.
Result RunAndWait(std::vector<std::string> argv);

// Runs in a session of its own and waits at most limit: a program still
// going then is ended with what it started in its process group, and
// collected (How() is TimedOut).
Result RunWithin(std::vector<std::string> argv, std::chrono::milliseconds limit);

// Runs, waits, and keeps at most cbMax bytes of its standard output in
// Result::out (Result::cut when it wrote more). The output goes to a memory
// file, so a program that writes much never stalls on a reader.
Result RunAndRead(std::vector<std::string> argv, std::size_t cbMax);

// Starts it detached (as DetachedPathOnly) and leaves it running: it stays
// a child of the caller, whose SIGCHLD handling collects it. Started() says
// whether it runs; errno-style error in Result::error.
Result RunDetached(std::vector<std::string> argv);

} // namespace ylib::spawn
