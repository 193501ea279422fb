#include <array>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "core/internal/lock_table.h"
#include "core/internal/log.h"
#include "ylib_lock.h"

namespace {

enum class Attempt { Held, Busy, Refused };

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

Attempt TryOnce(uint32_t bits, int op)
{
    std::array<Touched, ylib::lock::kLockCount> touched{};
    int n = 0;
    uint32_t obtained = 0;
    for (YLIBFILELOCK *row = ylib::lock::gTable; row->bit != 0; ++row) {
        if (!(bits & row->bit))
            continue;
        if (row->refCount > 0) {
            // A lock held shared never becomes exclusive: the caller would
            // write while others read.
            if (IsShared(row->lockType) && IsExclusive(op)) {
                Undo(touched, n);
                return Attempt::Refused;
            }
            ++row->refCount;
            touched[static_cast<std::size_t>(n++)] = {row, true};
            obtained |= row->bit;
            continue;
        }
        // O_CLOEXEC: a program this process runs never inherits the lock.
        // O_NONBLOCK: a FIFO put there meanwhile never holds the call up.
        const int fd = open(row->szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            continue;
        }
        row->fp = fdopen(fd, "r");
        if (row->fp == nullptr) {
            close(fd);
            continue;
        }
        row->refCount = 1;
        touched[static_cast<std::size_t>(n++)] = {row, false};
        // A lock file replaced meanwhile (see YLIBCFileLockCheckDir) locks
        // nobody out: only a lock on the file now at the path counts.
        struct stat now {};
        if (flock(fd, op) != 0 || lstat(row->szPath, &now) != 0 || now.st_dev != st.st_dev ||
            now.st_ino != st.st_ino) {
            Undo(touched, n);
            return Attempt::Busy;
        }
        row->lockType = op;
        obtained |= row->bit;
    }
    if (obtained == bits)
        return Attempt::Held;
    Undo(touched, n);
    return Attempt::Busy;
}

void SleepMs(long ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace

extern "C" int YLIBCFileLock(uint32_t uRequest, int timeout)
{
    if (YLIBCFileLockCheckDir() != 0)
        return -1;
    const uint32_t bits = uRequest & ~YLIB_LOCK_OP_MASK;
    const int op = static_cast<int>(uRequest & YLIB_LOCK_OP_MASK);
    if (op != 1 && op != 2 && op != 5 && op != 6) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // One count per 10 ms, an attempt every 5 counts (50 ms): a timeout of
    // T seconds allows 20 x T + 1 attempts.
    const long budget = 100L * timeout;
    for (long elapsed = 0; elapsed <= budget; elapsed += 5) {
        const Attempt a = TryOnce(bits, op);
        if (a == Attempt::Held)
            return 0;
        if (a == Attempt::Refused)
            break;
        if (elapsed + 5 <= budget)
            SleepMs(50);
    }
    YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
    return -1;
}
