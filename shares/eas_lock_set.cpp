#include "zelk_ea.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/internal/log.h"

// Never waits: a stream held by another process is refused at once, and
// the caller decides what to do (0x0400).
extern "C" int EASLockSet(PZELKEASTREAM pStream, int lockType)
{
    if (!pStream || pStream->fd < 0 || lockType < 0 || lockType > 2) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    static constexpr short kTypes[] = {F_RDLCK, F_WRLCK, F_UNLCK};
    struct flock64 lock {};
    lock.l_type = kTypes[lockType];
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end, however the file grows
    lock.l_pid = getpid();
    if (fcntl(pStream->fd, F_SETLK64, &lock) != 0) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        return -1;
    }
    pStream->lockMode = lockType;
    return 0;
}
