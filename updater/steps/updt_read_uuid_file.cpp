/*
 * Reads the first line of a small file into the caller's buffer, without its line ending. Once the
 * parameters are accepted, any failure returns -1 and leaves an empty string in the buffer.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

extern "C" int UPDTReadUuidFile(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || szBuf == nullptr || cbBuf < 1) {
        STEP_LOG("bad parameters");
        return -1;
    }
    szBuf[0] = '\0';
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer, and O_NOFOLLOW refuses
    // a symbolic link as the last part of the path.
    const int fd = open(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        STEP_LOG("failed to read %s, errno=%m", szPath);
        return -1;
    }
    char line[512] = "";
    const ssize_t n = read(fd, line, sizeof line - 1);
    close(fd);
    if (n < 0) {
        STEP_LOG("failed to read %s, errno=%m", szPath);
        return -1;
    }
    line[n] = '\0';
    UPDTStrChomp(line);
    // A line longer than the caller's buffer is refused, not cut: a cut
    // uuid would name another volume or none.
    const size_t len = std::strlen(line);
    // The terminator needs a byte too: with cbBuf 37 a line of 36 characters fits, and one of 37
    // is refused.
    if (len == 0 || len >= static_cast<size_t>(cbBuf)) {
        STEP_LOG("failed to read uuid from %s, errno=%m", szPath);
        return -1;
    }
    std::memcpy(szBuf, line, len + 1);
    return 0;
}
