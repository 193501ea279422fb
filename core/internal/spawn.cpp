#include "core/internal/spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/internal/child.h"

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
    // The actions run in order in the child. A source that is itself 0, 1
    // or 2 is first copied above them here (close-on-exec), so that setting
    // up one standard descriptor never overwrites the source of another.
    UniqueFd devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
    UniqueFd lifted[3];
    const int wanted[3] = {setup.in, setup.out, setup.err};
    FileActions fa;
    for (int i = 0; i < 3 && fa.Ok(); ++i) {
        int src = wanted[i];
        if (src == kInherit)
            continue;
        if (src == kDevNull) {
            if (!devNull.Valid())
                continue;
            src = devNull.Get();
        } else if (src <= 2) {
            lifted[i].Reset(fcntl(src, F_DUPFD_CLOEXEC, 3));
            if (!lifted[i].Valid()) {
                state_ = SpawnMadeNoProcess(errno) ? Start::NoProcess : Start::NotRunnable;
                return;
            }
            src = lifted[i].Get();
        }
        fa.Check(posix_spawn_file_actions_adddup2(fa.Get(), src, i));
    }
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
    if (state_ != Start::Running || collected_ || !pidfd_.Valid()) {
        errno = state_ != Start::Running || collected_ ? ECHILD : EBADF;
        return Waited::Failed;
    }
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

} // namespace ylib::spawn
