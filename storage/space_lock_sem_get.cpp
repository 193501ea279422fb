#include "zelk_space.h"

#include <cerrno>
#include <sys/ipc.h>
#include <sys/sem.h>

#include "core/internal/log.h"

namespace {

// Only root takes or waits for a space action: a set others could change
// would let any user hold or free a storage lock.
constexpr int kSpaceSemMode = 0600;

} // namespace

extern "C" int SpaceLockSemGet(const char *szLockFile, int startValue)
{
    const key_t key = SpaceLockKeyGet(szLockFile);
    if (key == -1)
        return -1;
    const int created = ::semget(key, 1, IPC_CREAT | IPC_EXCL | kSpaceSemMode);
    if (created >= 0) {
        if (::semctl(created, 0, SETVAL, startValue) != 0) {
            YLOG_ERR("semctl fail (%s) errno = %m", szLockFile);
            // A new set left at 0 would read as held for good.
            ::semctl(created, 0, IPC_RMID);
            return -1;
        }
        return created;
    }
    if (errno != EEXIST)
        return -1;
    const int existing = ::semget(key, 1, kSpaceSemMode);
    if (existing < 0)
        YLOG_ERR("semget fail (%s) errno = %m", szLockFile);
    return existing;
}
