#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "zelk_autoblock.h"

// The Part's 0666 without write bits for group and others; the process's
// file-creation mask is left alone.
extern "C" int AutoBlockIFileOpen(const char *szPath, int openFlags, int lockOp)
{
    if (szPath == nullptr || openFlags < 0 || lockOp < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    int lastErrno = 0;
    for (int tries = 0; tries < 30; ++tries) {
        if (tries > 0)
            sleep(1);
        const int fd = open(szPath, openFlags | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == ENOENT) {
                YLIB_SET_ERR(YLIB_ERR_NOT_EXIST);
                return -1;
            }
            lastErrno = errno;
            continue;
        }
        if (flock(fd, lockOp) == 0)
            return fd;
        lastErrno = errno;
        close(fd);
    }
    errno = lastErrno;
    YLOG_ERR("Open and lock [%s] failed exceeds try count for %d(%m)", szPath, lastErrno);
    YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
    return -1;
}
