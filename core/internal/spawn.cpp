#include "core/internal/spawn.h"

#include <algorithm>
#include <thread>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/internal/child.h"
#include "core/internal/fd_io.h"
#include "core/internal/kernel_calls.h"

extern char **environ;

namespace ylib::spawn {

namespace {

// What posix_spawn reports when the kernel made no process at all; every
// other error came from the child's set-up or its exec.
bool SpawnMadeNoProcess(int err)
{
    return err == EAGAIN || err == ENOMEM;
}

class FileActions {
public:
    FileActions() { ok_ = posix_spawn_file_actions_init(&fa_) == 0; }
    ~FileActions()
    {
        if (ok_)
            posix_spawn_file_actions_destroy(&fa_);
    }
    FileActions(const FileActions &) = delete;
    FileActions &operator=(const FileActions &) = delete;
    bool Ok() const { return ok_; }
    posix_spawn_file_actions_t *Get() { return &fa_; }
    void Check(int rc)
    {
        if (rc != 0)
            ok_ = false;
    }

private:
    posix_spawn_file_actions_t fa_{};
    bool ok_ = false;
};

class SpawnAttr {
public:
    SpawnAttr() { ok_ = posix_spawnattr_init(&attr_) == 0; }
    ~SpawnAttr()
    {
        if (ok_)
            posix_spawnattr_destroy(&attr_);
    }
    SpawnAttr(const SpawnAttr &) = delete;
    SpawnAttr &operator=(const SpawnAttr &) = delete;
    bool Ok() const { return ok_; }
    posix_spawnattr_t *Get() { return &attr_; }

private:
    posix_spawnattr_t attr_{};
    bool ok_ = false;
};

// The three standard descriptors of a child, made ready in the caller. A
// source that is itself 0, 1 or 2 (so also a /dev/null opened there) is
// first copied above them (close-on-exec), so that setting up one standard
// descriptor never overwrites the source of another.
class Streams {
public:
    // false with errno set when a copy could not be made.
    bool Prepare(const Setup &setup)
    {
        devNull_.Reset(open("/dev/null", O_RDWR | O_CLOEXEC));
        if (devNull_.Valid() && devNull_.Get() <= 2) {
            UniqueFd low(devNull_.Release());
            devNull_.Reset(fcntl(low.Get(), F_DUPFD_CLOEXEC, 3));
            if (!devNull_.Valid())
                return false;
        }
        const int wanted[3] = {setup.in, setup.out, setup.err};
        for (int i = 0; i < 3; ++i) {
            int src = wanted[i];
            if (src == kInherit)
                continue;
            if (src == kDevNull) {
                src = devNull_.Get(); // -1 (left as it is) without /dev/null
            } else if (src <= 2) {
                lifted_[i].Reset(fcntl(src, F_DUPFD_CLOEXEC, 3));
                if (!lifted_[i].Valid())
                    return false;
                src = lifted_[i].Get();
            }
            src_[i] = src;
        }
        return true;
    }
    // The source of standard descriptor i; -1: the caller's own.
    int Source(int i) const { return src_[i]; }

private:
    UniqueFd devNull_;
    UniqueFd lifted_[3];
    int src_[3] = {-1, -1, -1};
};

// The grandchild of a start that init collects: the set-up, then the
// program in its place. Only async-signal-safe calls after the fork.
[[noreturn]] void ExecAfterFork(const char *path, char *const argv[], char *const envp[],
                                const Setup &setup, const Streams &streams)
{
    if (setup.newSession)
        (void)setsid();
    for (int i = 0; i < 3; ++i)
        if (streams.Source(i) >= 0)
            (void)dup2(streams.Source(i), i);
    if (setup.closeOthers)
        CloseFrom(3);
    if (setup.dir && chdir(setup.dir) != 0)
        _exit(127);
    execve(path, argv, envp);
    _exit(127);
}

// Starts the program from a child that ends at once: the program's parent
// is then init, which collects it, so no zombie is left with the caller.
void StartByInit(const char *path, char *const argv[], const Setup &setup, Result &r)
{
    Streams streams;
    if (!streams.Prepare(setup)) {
        r.error = errno;
        return;
    }
    char *const *envp = setup.envp ? setup.envp : environ;
    std::fflush(nullptr);
    const pid_t middle = fork();
    if (middle < 0) {
        r.error = errno;
        return;
    }
    if (middle == 0) {
        const pid_t grandchild = fork();
        if (grandchild == 0)
            ExecAfterFork(path, argv, envp, setup, streams);
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    if (child::WaitRetry(middle, status) && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        r.error = EAGAIN; // the middle child could make no process
        return;
    }
    // A middle child that could not be collected counts as started.
    r.start = Child::Start::Running;
}

// Waits for a started child, until the deadline when there is one.
void Collect(Child &child, const std::optional<Deadline> &deadline, Result &r)
{
    int status = 0;
    if (deadline) {
        switch (child.WaitUntil(*deadline, status)) {
        case Child::Waited::Ended:
            r.end = Result::End::Collected;
            r.status = status;
            return;
        case Child::Waited::TimedOut:
            // The child and whatever it started in its process group.
            r.timedOut = true;
            child.Signal(SIGTERM);
            child.Signal(SIGKILL);
            break;
        case Child::Waited::Failed:
            if (errno != ECHILD)
                child.Signal(SIGKILL);
            break;
        }
    }
    if (child.Wait(status)) {
        r.end = Result::End::Collected;
        r.status = status;
    } else if (errno == ECHILD) {
        r.end = Result::End::Gone;
    } else {
        r.end = Result::End::WaitFailed;
        r.error = errno;
    }
}

// The captured output, at most cbMax bytes of it.
void ReadCaptured(int fd, std::size_t cbMax, Result &r)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0)
        return;
    const auto size = static_cast<unsigned long long>(st.st_size);
    r.cut = size > cbMax;
    const std::size_t want = r.cut ? cbMax : static_cast<std::size_t>(size);
    r.out.resize(want);
    const ssize_t got = ReadFullAt(fd, r.out.data(), want, 0);
    r.out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
}

} // namespace

Setup Detached(char *const *envp)
{
    Setup setup;
    setup.newSession = true;
    setup.dir = "/";
    setup.closeOthers = true;
    setup.envp = envp;
    return setup;
}

Child::Child(const char *path, char *const argv[], const Setup &setup)
{
    // The actions run in order in the child.
    Streams streams;
    if (!streams.Prepare(setup)) {
        state_ = SpawnMadeNoProcess(errno) ? Start::NoProcess : Start::NotRunnable;
        return;
    }
    FileActions fa;
    for (int i = 0; i < 3 && fa.Ok(); ++i)
        if (streams.Source(i) >= 0)
            fa.Check(posix_spawn_file_actions_adddup2(fa.Get(), streams.Source(i), i));
    if (setup.closeOthers && fa.Ok())
        fa.Check(posix_spawn_file_actions_addclosefrom_np(fa.Get(), 3));
    if (setup.dir && fa.Ok())
        fa.Check(posix_spawn_file_actions_addchdir_np(fa.Get(), setup.dir));
    SpawnAttr attr;
    if (!fa.Ok() || !attr.Ok())
        return;
    if (setup.newSession && posix_spawnattr_setflags(attr.Get(), POSIX_SPAWN_SETSID) != 0)
        return;
    newSession_ = setup.newSession;

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path, fa.Get(), attr.Get(), argv,
                               setup.envp ? setup.envp : environ);
    if (rc != 0) {
        // A child whose exec failed has already been collected.
        state_ = SpawnMadeNoProcess(rc) ? Start::NoProcess : Start::NotRunnable;
        errno = rc;
        return;
    }
    state_ = Start::Running;
    pid_ = pid;
    // Our own child, not yet collected: its pid cannot have been reused.
    pidfd_.Reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
}

bool Child::Wait(int &status)
{
    if (state_ != Start::Running || collected_) {
        errno = ECHILD;
        return false;
    }
    const bool ended = child::WaitRetry(pid_, status);
    collected_ = ended || errno == ECHILD;
    return ended;
}

Child::Waited Child::WaitUntil(Deadline deadline, int &status)
{
    if (state_ != Start::Running || collected_) {
        errno = ECHILD;
        return Waited::Failed;
    }
    if (!pidfd_.Valid())
        return LookUntil(deadline, status);
    for (;;) {
        using namespace std::chrono;
        const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
        pollfd p{pidfd_.Get(), POLLIN, 0};
        const int r = left > 0 ? poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30)))
                               : poll(&p, 1, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return Waited::Failed;
        if (r > 0)
            return Wait(status) ? Waited::Ended : Waited::Failed;
        if (left <= 0)
            return Waited::TimedOut;
    }
}

// A kernel without pidfds (before Linux 5.3, as on the board): the child's
// status is looked for without waiting, at pauses that start at a
// millisecond and grow to 50, so a quick program is had at once and a long
// one costs a few looks a second.
Child::Waited Child::LookUntil(Deadline deadline, int &status)
{
    using namespace std::chrono;
    milliseconds pause{1};
    for (;;) {
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            collected_ = true;
            return Waited::Ended;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            collected_ = errno == ECHILD;
            return Waited::Failed;
        }
        const auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero())
            return Waited::TimedOut;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(pause, left));
        pause = std::min(pause * 2, milliseconds{50});
    }
}

void Child::Signal(int sig) const
{
    if (state_ != Start::Running || collected_)
        return;
    if (newSession_)
        kill(-pid_, sig);
    kill(pid_, sig);
}

int Child::WaitResult(int whenGone)
{
    switch (state_) {
    case Start::NoProcess:
        return -1;
    case Start::NotRunnable:
        return 255;
    case Start::Running:
        break;
    }
    int status = 0;
    if (Wait(status))
        return child::StatusResult(status);
    return errno == ECHILD ? whenGone : -1;
}

int Result::Code(int whenGone) const
{
    switch (start) {
    case Child::Start::NoProcess:
        return -1;
    case Child::Start::NotRunnable:
        return 255;
    case Child::Start::Running:
        break;
    }
    switch (end) {
    case End::Collected:
        return child::StatusResult(status);
    case End::Gone:
        return whenGone;
    case End::NotWaited:
        return 0;
    case End::WaitFailed:
        break;
    }
    return -1;
}

Result::Ending Result::How() const
{
    switch (start) {
    case Child::Start::NoProcess:
        return Ending::NotStarted;
    case Child::Start::NotRunnable:
        return Ending::NotRunnable;
    case Child::Start::Running:
        break;
    }
    switch (end) {
    case End::NotWaited:
        return Ending::NotWaited;
    case End::Gone:
    case End::WaitFailed:
        return Ending::Lost;
    case End::Collected:
        break;
    }
    if (WIFEXITED(status))
        return Ending::Exited;
    return timedOut ? Ending::TimedOut : Ending::Killed;
}

int Result::ExitStatus() const
{
    return How() == Ending::Exited ? WEXITSTATUS(status) : -1;
}

int Result::Signal() const
{
    const Ending how = How();
    return how == Ending::Killed || how == Ending::TimedOut ? WTERMSIG(status) : 0;
}

int Result::Exit() const
{
    return start == Child::Start::Running ? Code(-1) : -1;
}

Result Run(const Command &cmd)
{
    Result r;
    if (cmd.argv.empty() && cmd.path.empty()) {
        r.error = EINVAL;
        return r;
    }
    child::Argv args;
    for (const std::string &a : cmd.argv)
        args.Push(a);
    char *const *argv = args.Get();
    const char *path = cmd.path.empty() ? argv[0] : cmd.path.c_str();

    Setup setup = cmd.setup;
    child::Argv env;
    if (cmd.env) {
        for (const std::string &e : *cmd.env)
            env.Push(e);
        setup.envp = env.Get();
    }
    UniqueFd in, out;
    if (cmd.input) {
        in = MemoryFile("spawn-in");
        if (!in.Valid() || !WriteFull(in.Get(), cmd.input->data(), cmd.input->size()) ||
            lseek(in.Get(), 0, SEEK_SET) != 0) {
            r.noStreams = true;
            r.error = errno;
            return r;
        }
        setup.in = in.Get();
    }
    if (cmd.capture && cmd.wait == Wait::Yes) {
        out = MemoryFile("spawn-out");
        if (!out.Valid()) {
            r.noStreams = true;
            r.error = errno;
            return r;
        }
        setup.out = out.Get();
    }

    // Held while a status is to be collected; a child left to run is left
    // to the caller's own SIGCHLD handling from its start.
    std::optional<child::SigchldGuard> guard;
    if (cmd.wait != Wait::No)
        guard.emplace();
    if (cmd.wait == Wait::ByInit) {
        StartByInit(path, argv, setup, r);
        return r;
    }
    Child child(path, argv, setup);
    r.start = child.State();
    r.pid = child.Pid();
    if (r.start != Child::Start::Running) {
        r.error = errno;
        return r;
    }
    in.Reset();
    if (cmd.wait == Wait::No)
        return r;
    Collect(child, cmd.deadline, r);
    if (out.Valid())
        ReadCaptured(out.Get(), cmd.captureMax, r);
    return r;
}

Command DetachedPathOnly(std::vector<std::string> argv)
{
    Command cmd;
    cmd.argv = std::move(argv);
    cmd.setup = Detached(nullptr);
    cmd.env.emplace();
    if (const char *path = getenv("PATH"))
        cmd.env->push_back(std::string("PATH=") + path);
    return cmd;
}

Result RunAndWait(std::vector<std::string> argv)
{
    Command cmd;
    cmd.argv = std::move(argv);
    return Run(cmd);
}

Result RunWithin(std::vector<std::string> argv, std::chrono::milliseconds limit)
{
    Command cmd;
    cmd.argv = std::move(argv);
    cmd.setup.newSession = true;
    cmd.deadline = std::chrono::steady_clock::now() + limit;
    return Run(cmd);
}

Result RunAndRead(std::vector<std::string> argv, std::size_t cbMax)
{
    Command cmd;
    cmd.argv = std::move(argv);
    cmd.capture = true;
    cmd.captureMax = cbMax;
    return Run(cmd);
}

Result RunDetached(std::vector<std::string> argv)
{
    Command cmd = DetachedPathOnly(std::move(argv));
    cmd.wait = Wait::No;
    return Run(cmd);
}

} // namespace ylib::spawn
