/*
 * Turns WriteFull's yes or no into a return like that of write(): count on success, -1 after a
 * syslog line otherwise.
 */
#include <syslog.h>

#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "zelk_log.h"

extern "C" int ZELKLogWriteByte(int fd, const void *pBuf, int count)
{
    if (pBuf != nullptr && count >= 0 && ylib::WriteFull(fd, pBuf, static_cast<std::size_t>(count)))
        return count;
    syslog(LOG_ERR, "ZELKLogWriteByte(): write() error!, input count is [%d]", count);
    return -1;
}
