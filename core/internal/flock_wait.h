// A flock that waits in the kernel, but never past a deadline. A waiter
// that polls with LOCK_NB sees the lock only at the instants it looks, so
// holders that follow each other closely can keep it out for its whole
// time-out; a waiter blocked in flock is woken the moment the holder lets
// go. The wait is cut at the deadline by a timer of the calling thread,
// whose signal (a real-time one) has an action of ours only for the wait:
// like the lock table, this is not for threads waiting at once.
#pragma once

#include <chrono>

namespace ylib::lock {

// The time a caller may still wait; each wait takes what it used.
struct WaitBudget {
    std::chrono::nanoseconds left;
};

// flock(fd, operation) (LOCK_SH or LOCK_EX; a LOCK_NB in it is ignored),
// waiting at most what is left of budget (nothing left makes one try).
// The wait is cut in whole counts of 10 ms. 0 when the lock is held; -1
// with errno ETIMEDOUT when it was not had in time, or flock's own errno.
int FlockWithin(int fd, int operation, WaitBudget &budget);

// FlockWithin for a lock taken once: a budget of its own of bound. Every
// wait for a file lock goes through one of the two; a loop that tries with
// LOCK_NB and sleeps is what they replace.
inline int FlockFor(int fd, int operation, std::chrono::nanoseconds bound)
{
    WaitBudget budget{bound};
    return FlockWithin(fd, operation, budget);
}

}  // namespace ylib::lock
