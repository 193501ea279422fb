// Other processes of a test: a body run in a forked child and waited for
// with a bound, a child that takes something and holds it until it is told
// to go, and the id of a process that has ended. A test forks through these,
// so no case can hang on a child that never ends and no child outlives its
// case.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace ylib_testing {

// How long a wait for a child lasts before the child is killed: far past
// what any body here takes on a busy machine under the sanitizers, so only
// a hang reaches it.
inline constexpr std::chrono::milliseconds kChildBound = std::chrono::seconds(120);

// The end of a child: its exit status (0 to 255), 128+signal when a signal
// ended it, kChildNotEnded when it could not be started or was still
// running at its bound (it is killed then).
inline constexpr int kChildNotEnded = -1;

// A forked child running body; the body's value (0 to 255) is its exit
// status, and an exception out of it ends it with 125. Buffered output is
// flushed before the fork, so nothing is written twice.
class Child {
public:
    explicit Child(const std::function<int()> &body);
    // Kills a child that is still running and collects it.
    ~Child();
    Child(Child &&other) noexcept;
    Child &operator=(Child &&) = delete;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // The child's id; -1 when it could not be forked.
    pid_t pid() const { return pid_; }
    // Waits for the end, at most bound: its end as above. Asked again, it
    // gives the same end.
    int wait(std::chrono::milliseconds bound = kChildBound);
    // Sends sig and waits for the end (as wait does).
    int stop(int sig = SIGKILL);
    // Whether it has not ended yet; it is left to wait() all the same.
    bool running() const;

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool ended_ = false;
    int end_ = kChildNotEnded;
};

// Runs body in a child and waits for it: its end, as Child::wait gives it.
int inChild(const std::function<int()> &body, std::chrono::milliseconds bound = kChildBound);

// Another process that holds something while a test looks on: take runs in
// the child and says whether it took what it takes; the child then holds it
// until release() (when atRelease runs and gives the exit status) or kill().
class Holder {
public:
    explicit Holder(const std::function<bool()> &take, const std::function<int()> &atRelease = {});
    ~Holder() { release(); }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;

    // Whether the child took it.
    bool held() const { return held_; }
    pid_t pid() const { return child_ ? child_->pid() : -1; }
    // Tells the child to go and waits for it: its end, as Child::wait gives it.
    int release(std::chrono::milliseconds bound = kChildBound);
    // Ends the child with SIGKILL, so what it held goes with its descriptors.
    void kill();

private:
    int go_ = -1;
    bool held_ = false;
    std::optional<Child> child_;
};

// The id of a process that has ended and been collected: a dead writer,
// builder or caller whose leftovers a test plants.
pid_t endedPid();

}  // namespace ylib_testing
