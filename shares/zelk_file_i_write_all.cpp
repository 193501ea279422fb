/*
 * Writes a whole buffer, resuming after partial writes and interrupting signals.
 */
#include "zelk_file_copy.h"

#include <cerrno>
#include <unistd.h>

extern "C" ssize_t ZELKFileIWriteAll(int fd, const void *pBuf, size_t cbCount)
{
    const char *p = static_cast<const char *>(pBuf);
    size_t done = 0;
    while (done < cbCount) {
        const ssize_t n = write(fd, p + done, cbCount - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 sets no errno; ZELKFileCopyFd clears it beforehand to spot this.
        if (n <= 0)
            return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}
