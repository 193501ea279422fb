#include "zelk_space.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <sys/sem.h>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "core/internal/shared_folder.h"

namespace {

// "/tmp/space" and its lock folder, folders of root's closed to others: one
// that another user made (or a link planted at the name) is set aside and
// made again, since whoever can change the folder could swap a lock file
// and so hand two holders two different sets. Whether it worked shows when
// the lock file is made.
void SpaceLockFolderMake()
{
    for (const char *folder : {ZELK_SPACE_TMP_DIR, ZELK_SPACE_LOCK_DIR}) {
        if (!ylib::shared::EnsureOwnFolder(folder, 0755).Valid())
            YLOG_ERR("Failed to make %s, errno=%m", folder);
    }
}

// One decrement with SEM_UNDO, so the kernel gives it back when the holder
// dies. A signal does not end the wait early: it goes on for what is left of
// the limit.
int SpaceSemDown(int semId, int timeLimitSec)
{
    sembuf down {};
    down.sem_num = 0;
    down.sem_op = -1;
    down.sem_flg = SEM_UNDO;
    if (timeLimitSec == ZELK_SPACE_LOCK_FOREVER) {
        int rc;
        do {
            rc = ::semop(semId, &down, 1);
        } while (rc != 0 && errno == EINTR);
        return rc;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeLimitSec);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::max(deadline - Clock::now(), Clock::duration::zero()));
        timespec limit {};
        limit.tv_sec = static_cast<time_t>(left.count() / 1000000000);
        limit.tv_nsec = static_cast<long>(left.count() % 1000000000);
        const int rc = ::semtimedop(semId, &down, 1, &limit);
        if (rc == 0 || errno != EINTR)
            return rc;
    }
}

} // namespace

extern "C" int ZELKSpaceLock(int lockId, int timeLimitSec)
{
    SpaceLockFolderMake();
    const char *file = SpaceLockPathGet(lockId);
    if (file == nullptr || (timeLimitSec < 0 && timeLimitSec != ZELK_SPACE_LOCK_FOREVER)) {
        YLOG_ERR("Bad parameters: lock 0x%X, time limit %d", static_cast<unsigned>(lockId),
                 timeLimitSec);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const int semId = SpaceLockSemGet(file, 1);
    if (semId < 0)
        return -1;
    if (SpaceSemDown(semId, timeLimitSec) != 0) {
        if (errno == EAGAIN) {
            YLIB_SET_ERR(YLIB_ERR_TIMEOUT);
            return -1;
        }
        YLOG_ERR("semop fail semid %X errno = %m\n", static_cast<unsigned>(semId));
        return -1;
    }
    return semId;
}
