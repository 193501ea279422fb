// Starting another program: the one place the library makes a process that
// runs a program. posix_spawn does the set-up in the child (standard streams,
// session, working directory, other descriptors closed) without running any
// of our code there, and a pidfd lets a wait with a time limit sleep in poll
// until the child ends, with no signal handler and no polling loop.
#pragma once

#include <chrono>
#include <sys/types.h>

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
    UniqueFd pidfd_;
};

} // namespace ylib::spawn
