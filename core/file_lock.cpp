#include <array>
#include <cerrno>
#include <chrono>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/flock_wait.h"
#include "core/internal/lock_table.h"
#include "core/internal/log.h"
#include "ylib_lock.h"

namespace {

enum class Attempt { Held, Busy, Refused, TimedOut };

bool IsShared(int op) { return (op & YLIB_LOCK_SH) != 0; }
bool IsExclusive(int op) { return (op & YLIB_LOCK_EX) != 0; }

struct Touched {
    YLIBFILELOCK *row;
    bool heldBefore;
};

// Undoes one attempt: counts on locks held before go back, locks taken now
// are released.
void Undo(std::array<Touched, ylib::lock::kLockCount> &touched, int n)
{
    while (n > 0) {
        const Touched &t = touched[static_cast<std::size_t>(--n)];
        if (t.heldBefore)
            --t.row->refCount;
        else
            ylib::lock::ReleaseRow(*t.row);
    }
}

// Opens a free row's lock file and takes it with op, waiting in the kernel
// for what is left of budget (nothing left makes one try). TimedOut when
// the time ran out; Busy when the lock was not had, or the file was
// replaced meanwhile (see
// YLIBCFileLockCheckDir): only a lock on the file now at the path counts.
Attempt TakeRow(YLIBFILELOCK &row, int op, ylib::lock::WaitBudget &budget)
{
    // O_CLOEXEC: a program this process runs never inherits the lock.
    // O_NONBLOCK: a FIFO put there meanwhile never holds the call up.
    const int fd = open(row.szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Attempt::Busy;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Attempt::Busy;
    }
    row.fp = fdopen(fd, "r");
    if (row.fp == nullptr) {
        close(fd);
        return Attempt::Busy;
    }
    row.refCount = 1;
    if (ylib::lock::FlockWithin(fd, op, budget) != 0) {
        const bool late = errno == ETIMEDOUT;
        ylib::lock::ReleaseRow(row);
        return late ? Attempt::TimedOut : Attempt::Busy;
    }
    struct stat now {};
    if (lstat(row.szPath, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        ylib::lock::ReleaseRow(row);
        return Attempt::Busy;
    }
    row.lockType = op;
    return Attempt::Held;
}

// One pass over the table in its order, taking each free row of the
// request without waiting; waited is a row this call took already (while
// it waited for it), counted as obtained. Busy names the row in *busy and
// leaves nothing of this pass held, not even waited.
Attempt TryOnce(uint32_t bits, int op, YLIBFILELOCK *waited, YLIBFILELOCK **busy)
{
    std::array<Touched, ylib::lock::kLockCount> touched{};
    int n = 0;
    auto giveUp = [&](Attempt a) {
        Undo(touched, n);
        if (waited != nullptr && waited->refCount > 0)
            ylib::lock::ReleaseRow(*waited);
        return a;
    };
    ylib::lock::WaitBudget none{std::chrono::nanoseconds(0)};
    for (YLIBFILELOCK *row = ylib::lock::gTable; row->bit != 0; ++row) {
        if (!(bits & row->bit) || row == waited)
            continue;
        if (row->refCount > 0) {
            // A lock held shared never becomes exclusive: the caller would
            // write while others read.
            if (IsShared(row->lockType) && IsExclusive(op))
                return giveUp(Attempt::Refused);
            ++row->refCount;
            touched[static_cast<std::size_t>(n++)] = {row, true};
            continue;
        }
        if (TakeRow(*row, op, none) != Attempt::Held) {
            *busy = row;
            return giveUp(Attempt::Busy);
        }
        touched[static_cast<std::size_t>(n++)] = {row, false};
    }
    return Attempt::Held;
}

// Whether every lock of the request is one this process holds already,
// in a way the request may share: it then only gains a count, and opens no
// file of the lock folder.
bool AllHeld(uint32_t bits, int op)
{
    for (const YLIBFILELOCK *row = ylib::lock::gTable; row->bit != 0; ++row)
        if ((bits & row->bit) &&
            (row->refCount <= 0 || (IsShared(row->lockType) && IsExclusive(op))))
            return false;
    return true;
}

}  // namespace

extern "C" int YLIBCFileLock(uint32_t uRequest, int timeout)
{
    const uint32_t bits = uRequest & ~YLIB_LOCK_OP_MASK;
    const int op = static_cast<int>(uRequest & YLIB_LOCK_OP_MASK);
    if (op != 1 && op != 2 && op != 5 && op != 6) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (!AllHeld(bits, op) && YLIBCFileLockCheckDir() != 0)
        return -1;
    if (timeout < 0) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        return -1;
    }
    // A busy lock is waited for in the kernel, alone, with nothing else of
    // this request held meanwhile (holding one while waiting for another
    // could lock out a holder that takes them in another order); once it
    // is had, the others are tried again without waiting.
    // The time-out is all waiting, as the pauses between tries once added
    // up to it.
    ylib::lock::WaitBudget budget{std::chrono::seconds(timeout)};
    YLIBFILELOCK *waited = nullptr;
    for (;;) {
        YLIBFILELOCK *busy = nullptr;
        const Attempt a = TryOnce(bits, op, waited, &busy);
        if (a == Attempt::Held)
            return 0;
        if (a == Attempt::Refused || budget.left <= std::chrono::nanoseconds(0))
            break;
        const Attempt wait = TakeRow(*busy, op, budget);
        if (wait == Attempt::TimedOut)
            break;
        waited = wait == Attempt::Held ? busy : nullptr;
        if (waited == nullptr) {
            // The lock file was replaced: a short pause, counted too.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            budget.left -= std::chrono::milliseconds(10);
        }
    }
    YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
    return -1;
}
