/*
 * Reads exactly count bytes; a short read fails, though the buffer may already be partly filled.
 */
#include "core/internal/fd_io.h"
#include "zelk_log.h"

extern "C" int ZELKLogReadByte(int fd, void *pBuf, int count)
{
    if (pBuf == nullptr || count < 0)
        return -1;
    const ssize_t got = ylib::ReadFull(fd, pBuf, static_cast<std::size_t>(count));
    return got == count ? count : -1;
}
