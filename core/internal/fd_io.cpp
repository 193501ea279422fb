/*
 * Repeats read, pread and write until the request is met, going on after short counts and retrying
 * calls that a signal interrupted. ReadFull and ReadFullAt share one loop and differ only in the
 * call they hand it. ReadAll and WriteFull run loops of their own.
 */
#include "core/internal/fd_io.h"

#include <cerrno>
#include <unistd.h>

namespace ylib {

namespace {

// Reads until cb bytes are in or the file ends, with read(p, n, done).
template <typename Read>
ssize_t ReadFullWith(void *pBuf, std::size_t cb, Read &&read)
{
    auto *p = static_cast<char *>(pBuf);
    std::size_t done = 0;
    while (done < cb) {
        const ssize_t got = read(p + done, cb - done, done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        // End of file is no error, so a caller that needs all cb bytes must compare the count
        // returned.
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

ssize_t ReadFull(int fd, void *pBuf, std::size_t cb)
{
    return ReadFullWith(pBuf, cb, [fd](char *p, std::size_t n, std::size_t) { return ::read(fd, p, n); });
}

ssize_t ReadFullAt(int fd, void *pBuf, std::size_t cb, off_t at)
{
    return ReadFullWith(pBuf, cb, [fd, at](char *p, std::size_t n, std::size_t done) {
        // pread leaves the descriptor's offset alone, so progress is added here: with at 100 and
        // 30 bytes in, the next call starts at 130.
        return ::pread(fd, p, n, at + static_cast<off_t>(done));
    });
}

bool ReadAll(int fd, std::string &text)
{
    char buf[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text.append(buf, static_cast<std::size_t>(got));
    }
}

bool WriteFull(int fd, const void *pBuf, std::size_t cb)
{
    const auto *p = static_cast<const char *>(pBuf);
    std::size_t done = 0;
    while (done < cb) {
        const ssize_t put = ::write(fd, p + done, cb - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        // A write that returns 0 sets no errno, and retrying it could loop without end.
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace ylib
