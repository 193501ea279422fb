#include "zelk_space.h"

#include <cerrno>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "storage/internal/space_sem.h"

namespace {

// Only root takes or waits for a space action: a set others could change
// would let any user hold or free a storage lock.
constexpr int kSpaceSemMode = 0600;

enum class SemCheck { kOurs, kForeign, kFailed };

// An existing set is ours when this user made and owns it. One of ours with
// a wider mode (made by an earlier build) is narrowed in place, so holders
// keep their lock; a set someone else made under the key is not ours to use.
SemCheck SpaceSemCheck(int semId, const char *szLockFile)
{
    semid_ds set {};
    if (zelk::space::SemStat(semId, &set) != 0) {
        YLOG_ERR("semctl fail (%s) errno = %m", szLockFile);
        return SemCheck::kFailed;
    }
    const uid_t self = ::geteuid();
    if (set.sem_perm.uid != self || set.sem_perm.cuid != self)
        return SemCheck::kForeign;
    if ((set.sem_perm.mode & 0777) != kSpaceSemMode) {
        set.sem_perm.mode = kSpaceSemMode;
        if (zelk::space::SemSetStat(semId, &set) != 0) {
            YLOG_ERR("semctl fail (%s) errno = %m", szLockFile);
            return SemCheck::kFailed;
        }
    }
    return SemCheck::kOurs;
}

// A new set with the start value; -1 with errno from semget when it exists.
int SpaceSemCreate(key_t key, int startValue, const char *szLockFile)
{
    const int created = ::semget(key, 1, IPC_CREAT | IPC_EXCL | kSpaceSemMode);
    if (created < 0)
        return -1;
    if (zelk::space::SemSetValue(created, startValue) != 0) {
        YLOG_ERR("semctl fail (%s) errno = %m", szLockFile);
        // A new set left at 0 would read as held for good.
        ::semctl(created, 0, IPC_RMID);
        errno = EIO;
        return -1;
    }
    return created;
}

} // namespace

extern "C" int SpaceLockSemGet(const char *szLockFile, int startValue)
{
    const key_t key = SpaceLockKeyGet(szLockFile);
    if (key == -1)
        return -1;
    // Twice at most: the second round follows the removal of a foreign set.
    for (int round = 0; round < 2; ++round) {
        const int created = SpaceSemCreate(key, startValue, szLockFile);
        if (created >= 0)
            return created;
        if (errno != EEXIST)
            return -1;
        const int existing = ::semget(key, 1, kSpaceSemMode);
        if (existing < 0) {
            YLOG_ERR("semget fail (%s) errno = %m", szLockFile);
            return -1;
        }
        switch (SpaceSemCheck(existing, szLockFile)) {
        case SemCheck::kOurs:
            return existing;
        case SemCheck::kFailed:
            return -1;
        case SemCheck::kForeign:
            YLOG_ERR("semaphore set %d of %s was not made by this user; replaced", existing,
                     szLockFile);
            if (::semctl(existing, 0, IPC_RMID) != 0 && errno != EIDRM && errno != EINVAL) {
                YLOG_ERR("semctl fail (%s) errno = %m", szLockFile);
                return -1;
            }
            break;
        }
    }
    return -1;
}
