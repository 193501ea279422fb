#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "core/internal/flock_wait.h"
#include "core/internal/log.h"
#include "zelk_autoblock.h"

// Mode 0644: 0666 without write bits for group and others; the process's
// file-creation mask is left alone.
extern "C" int AutoBlockIFileOpen(const char *szPath, int openFlags, int lockOp)
{
    if (szPath == nullptr || openFlags < 0 || lockOp < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // 30 tries a second apart: 29 s of waiting at most, spent in the kernel
    // when the lock is what is busy (whether or not the caller asked
    // without blocking), in pauses when the open itself fails.
    constexpr int kTries = 30;
    ylib::lock::WaitBudget budget{std::chrono::seconds(kTries - 1)};
    int lastErrno = 0;
    for (int tries = 0; tries < kTries && lastErrno != ETIMEDOUT; ++tries) {
        if (tries > 0) {
            const auto pause = std::min<std::chrono::nanoseconds>(std::chrono::seconds(1), budget.left);
            if (pause > std::chrono::nanoseconds(0))
                std::this_thread::sleep_for(pause);
            budget.left -= pause;
        }
        const int fd = open(szPath, openFlags | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == ENOENT) {
                YLIB_SET_ERR(YLIB_ERR_NOT_EXIST);
                return -1;
            }
            lastErrno = errno;
            continue;
        }
        if (ylib::lock::FlockWithin(fd, lockOp, budget) == 0)
            return fd;
        lastErrno = errno;
        close(fd);
    }
    errno = lastErrno;
    YLOG_ERR("Open and lock [%s] failed exceeds try count for %d(%m)", szPath, lastErrno);
    YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
    return -1;
}
