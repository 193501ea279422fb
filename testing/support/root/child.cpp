/*
 * Runs test bodies in forked children and turns the way they end into one number. Child forks,
 * collects and, when the bound passes, kills; ended_ guards the process id, so once a child is
 * collected no signal or wait goes to a number the kernel may have given away. Holder adds two
 * pipes on top: one brings the answer of take to the test, the other tells the child to go.
 */
#include "testing/support/root/child.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

namespace {

int endOf(int status)
{
    // SIGKILL is 9, so a killed child gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

void closeFd(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

}  // namespace

Child::Child(const std::function<int()> &body)
{
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        int status = 125;
        try {
            status = body();
        } catch (...) {
        }
        // _exit leaves out the exit handlers and static destructors copied from the parent. The
        // mask turns 256 into 0 and -1 into 255.
        _exit(status & 0xff);
    }
    if (pid_ < 0) {
        // Marked as ended so that stop() sends nothing: kill with the id -1 would reach every
        // process the test may signal.
        ended_ = true;
        return;
    }
    // A descriptor of the child lets the wait be a poll with a time limit.
    // Without one (an older kernel) the wait looks in short steps instead.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

Child::Child(Child &&other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), ended_(other.ended_), end_(other.end_)
{
    other.pid_ = -1;
    other.pidfd_ = -1;
    // Without this the destructor of the emptied object would call kill with -1.
    other.ended_ = true;
}

Child::~Child()
{
    if (!ended_)
        stop(SIGKILL);
    closeFd(pidfd_);
}

int Child::wait(std::chrono::milliseconds bound)
{
    if (ended_)
        return end_;
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int status = 0;
        // Looked at before the clock, so even a bound of zero collects a child that has ended.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            ended_ = true;
            end_ = endOf(status);
            return end_;
        }
        if (done < 0 && errno != EINTR) {
            ended_ = true;
            return end_;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (pidfd_ >= 0) {
            pollfd p{pidfd_, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
        }
    }
    // Overdue: it goes, and the case sees that it did not end.
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
    end_ = kChildNotEnded;
    return end_;
}

int Child::stop(int sig)
{
    if (!ended_)
        kill(pid_, sig);
    return wait();
}

bool Child::running() const
{
    if (ended_)
        return false;
    siginfo_t info{};
    // WNOWAIT leaves the child to be collected by wait(). While it still runs, the call succeeds
    // and si_pid stays 0.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

int inChild(const std::function<int()> &body, std::chrono::milliseconds bound)
{
    return Child(body).wait(bound);
}

Holder::Holder(const std::function<bool()> &take, const std::function<int()> &atRelease)
{
    int ready[2];
    int go[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (pipe2(go, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    child_.emplace([&]() -> int {
        close(ready[0]);
        close(go[1]);
        const char ok = take() ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1)
            return 2;
        // Held until the test closes its end, or kills this process.
        char c;
        if (read(go[0], &c, 1) < 0)
            return 3;
        return atRelease ? atRelease() : 0;
    });
    // With this copy closed, a child that dies before it answers ends the pipe, and the read gives
    // 0 at once instead of the poll lasting to its bound.
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char ok = 'n';
    pollfd p{ready[0], POLLIN, 0};
    held_ = child_->pid() > 0 && poll(&p, 1, static_cast<int>(kChildBound.count())) == 1 &&
            read(ready[0], &ok, 1) == 1 && ok == 'y';
    close(ready[0]);
}

int Holder::release(std::chrono::milliseconds bound)
{
    // A byte, not only the close: a child forked since holds a copy of this
    // end, and the holder would never see it closed.
    if (go_ >= 0)
        (void)!write(go_, "g", 1);
    closeFd(go_);
    return child_ ? child_->wait(bound) : kChildNotEnded;
}

void Holder::kill()
{
    if (child_)
        child_->stop(SIGKILL);
    closeFd(go_);
}

pid_t endedPid()
{
    Child gone([] { return 0; });
    if (gone.pid() < 0 || gone.wait() != 0)
        throw FixtureError("no process to end");
    // The id outlives the wait, which changes ended_ and end_ alone.
    return gone.pid();
}

}  // namespace ylib_testing
