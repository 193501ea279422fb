// What every runner of other programs shares: the SIGCHLD guard that keeps a
// child's status collectable, the wait that turns a status into the library's
// result, argument vectors, and the set-up of a child that goes on in our own
// code after a fork (programs are started through core/internal/spawn.h).
#pragma once

#include <csignal>
#include <string>
#include <sys/types.h>
#include <vector>

#include "ylib_list.h"

namespace ylib::child {

// Child side, right after fork: /dev/null on descriptors 0, 1 and 2 (left as
// they are when /dev/null cannot be opened).
void QuietStdStreams();

// While it lives, the exit status of a child stays collectable by waitpid:
// SA_NOCLDWAIT is dropped and an ignored SIGCHLD is set to its default
// (an ignored SIGCHLD makes the kernel reap children at once, so a waiting
// parent would see no child and lose its status). The caller's action is
// put back as it was.
class SigchldGuard {
public:
    SigchldGuard();
    ~SigchldGuard();
    SigchldGuard(const SigchldGuard &) = delete;
    SigchldGuard &operator=(const SigchldGuard &) = delete;

private:
    struct sigaction saved_ {};
    bool changed_ = false;
};

// ---- A forked copy that goes on in our own code ------------------------------
// Some work runs in a forked copy of the caller instead of a program of its
// own (a plug-in event's scripts, a domain list builder, a notice sender).
// Such a worker may run library code, but nothing of the parent's that it
// could spoil: the parent's buffered output is written out before the fork
// (so it is not written twice), the worker's standard streams are on
// /dev/null, and the lock files it inherits are closed without unlocking
// (the parent's holds stay the parent's, and a lock the worker takes is its
// own, waited for like anyone's). A worker that ends does so by EndWorker,
// never by exit: the parent's atexit handlers and stdio buffers are not its
// own to run.
enum class Worker {
    Waited,     // a child of the caller, in the caller's session
    OwnSession, // a child of the caller that leads a session of its own
    ByInit,     // a grandchild that init collects (YLIBCProcForkNoWaitChild)
};

// 0 in the worker; in the caller the worker's pid (1 for ByInit); -1 when
// no worker could be made (errno set).
pid_t ForkWorker(Worker kind);

// Ends a worker at once with this status.
[[noreturn]] void EndWorker(int status);

// waitpid retried while interrupted. true with the raw status, false with
// errno set.
bool WaitRetry(pid_t pid, int &status);

// Exit code 0-255 of a normal exit, -1 for an end by a signal.
int StatusResult(int status);

// A NULL-ended vector of pointers to strings the holder owns.
class Argv {
public:
    Argv() = default;
    void Push(std::string text) { items_.push_back(std::move(text)); }
    // Valid until the next Push; ends with a null pointer.
    char *const *Get();

private:
    std::vector<std::string> items_;
    std::vector<char *> ptrs_;
};

// A string list handed to a program as its argument vector: the list's item
// pointers are not followed by a null pointer, so they are copied into a
// vector that is. Gap items become empty arguments.
Argv ArgvOfList(const YLIBSZLIST *pslArgs);

} // namespace ylib::child
