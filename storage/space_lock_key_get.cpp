#include "zelk_space.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ipc.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"

extern "C" key_t SpaceLockKeyGet(const char *szLockFile)
{
    if (szLockFile == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (::access(szLockFile, F_OK) != 0) {
        // The key is made of the file's inode: an existing file is never
        // truncated or replaced, or holders and waiters would part ways. A
        // link planted at the path is not followed.
        ylib::UniqueFd fd(
            ::open(szLockFile, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.Valid()) {
            YLOG_ERR("failed to fopen(%s), errno=%m", szLockFile);
            return -1;
        }
    }
    const key_t key = ::ftok(szLockFile, 0);
    if (key == -1)
        YLOG_ERR("failed to ftok(%s), errno=%m", szLockFile);
    return key;
}
