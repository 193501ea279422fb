#include "core/internal/flock_wait.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <ctime>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ylib::lock {

namespace {

// Where the wait of this thread goes on when its time is up; null outside
// a wait. Jumping out of the handler (rather than only ending the flock
// with EINTR) also covers a timer that fires just before flock blocks.
thread_local sigjmp_buf *tWaitEnd = nullptr;

void TimeUp(int)
{
    if (tWaitEnd != nullptr)
        siglongjmp(*tWaitEnd, 1);
}

// A real-time signal, so that no signal the caller may use for its own
// work is taken; the caller's action for it is back when the wait ends.
int WakeSignal() { return SIGRTMAX; }

// The time left, in whole counts of 10 ms rounded up, as the lock's
// time-out is counted.
timespec Counts(std::chrono::nanoseconds left)
{
    using namespace std::chrono;
    const long long counts = left <= nanoseconds(0) ? 1 : (ceil<milliseconds>(left).count() + 9) / 10;
    return {static_cast<time_t>(counts / 100), static_cast<long>(counts % 100) * 10000000L};
}

// What the blocked wait needs around it: the signal's action, the signal
// open in this thread, and a timer that sends it to this thread at the
// deadline.
class WakeTimer {
public:
    WakeTimer()
    {
        struct sigaction wake {};
        wake.sa_handler = TimeUp;
        sigemptyset(&wake.sa_mask);
        if (sigaction(WakeSignal(), &wake, &oldAction_) != 0)
            return;
        actionSet_ = true;
        sigset_t open;
        sigemptyset(&open);
        sigaddset(&open, WakeSignal());
        if (pthread_sigmask(SIG_UNBLOCK, &open, &oldMask_) != 0)
            return;
        maskSet_ = true;
        struct sigevent ev {};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = WakeSignal();
#ifdef sigev_notify_thread_id
        ev.sigev_notify_thread_id = static_cast<pid_t>(syscall(SYS_gettid));
#else
        ev._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
#endif
        timerSet_ = timer_create(CLOCK_MONOTONIC, &ev, &timer_) == 0;
    }
    ~WakeTimer()
    {
        if (timerSet_)
            timer_delete(timer_);
        if (maskSet_)
            pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
        if (actionSet_)
            sigaction(WakeSignal(), &oldAction_, nullptr);
    }
    WakeTimer(const WakeTimer &) = delete;
    WakeTimer &operator=(const WakeTimer &) = delete;

    bool Ready() const { return timerSet_; }
    bool Arm(std::chrono::nanoseconds left)
    {
        itimerspec when {};
        when.it_value = Counts(left);
        return timer_settime(timer_, 0, &when, nullptr) == 0;
    }
    void Disarm()
    {
        const itimerspec off {};
        timer_settime(timer_, 0, &off, nullptr);
    }

private:
    struct sigaction oldAction_ {};
    sigset_t oldMask_{};
    timer_t timer_{};
    bool actionSet_ = false, maskSet_ = false, timerSet_ = false;
};

// The blocked flock, ended by the timer: 0, 1 when the time ran out, -1
// with flock's errno.
int WaitBlocked(WakeTimer &timer, int fd, int op, std::chrono::nanoseconds left)
{
    sigjmp_buf end;
    if (sigsetjmp(end, 1) != 0) {
        tWaitEnd = nullptr;
        return 1;
    }
    tWaitEnd = &end;
    if (!timer.Arm(left)) {
        tWaitEnd = nullptr;
        return -1;  // never a wait without its end
    }
    int r;
    do
        r = flock(fd, op);
    while (r != 0 && errno == EINTR);
    const int err = errno;
    tWaitEnd = nullptr;
    timer.Disarm();
    errno = err;
    return r == 0 ? 0 : -1;
}

}  // namespace

int FlockWithin(int fd, int operation, WaitBudget &budget)
{
    const int op = operation & (LOCK_SH | LOCK_EX);
    if (flock(fd, op | LOCK_NB) == 0)
        return 0;
    if (errno != EWOULDBLOCK && errno != EINTR)
        return -1;
    if (budget.left <= std::chrono::nanoseconds(0)) {
        errno = ETIMEDOUT;
        return -1;
    }
    WakeTimer timer;
    if (!timer.Ready())
        return -1;
    const auto start = std::chrono::steady_clock::now();
    const int r = WaitBlocked(timer, fd, op, budget.left);
    budget.left -= std::chrono::steady_clock::now() - start;
    if (r == 1) {
        budget.left = std::chrono::nanoseconds(0);
        // Granted just as the time ran out still counts.
        if (flock(fd, op | LOCK_NB) == 0)
            return 0;
        errno = ETIMEDOUT;
        return -1;
    }
    return r;
}

}  // namespace ylib::lock
