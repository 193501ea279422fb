#include "zelk_file_copy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"

extern "C" int ZELKFileIOpenRegular(const char *szPath, int flags, mode_t mode, struct stat *pStat)
{
    if (szPath == nullptr || pStat == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The type is judged on the opened descriptor, and the open itself may
    // neither follow a link nor wait for a FIFO's writer.
    ylib::UniqueFd fd(open(szPath, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    if (!fd.Valid()) {
        const int err = errno;
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        errno = err;
        return -1;
    }
    if (fstat(fd.Get(), pStat) != 0) {
        const int err = errno;
        YLOG_ERR("stat src: [%s] [(%d)%m]", szPath, err);
        errno = err;
        return -1;
    }
    if (!S_ISREG(pStat->st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int fl = fcntl(fd.Get(), F_GETFL);
    if (fl >= 0)
        (void)fcntl(fd.Get(), F_SETFL, fl & ~O_NONBLOCK);
    return fd.Release();
}
