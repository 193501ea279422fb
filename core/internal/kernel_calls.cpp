#include "core/internal/kernel_calls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/temp_file.h"

namespace ylib {

namespace {

// The kernel has no such call, or the file system does not know the flag.
bool CallMissing(int err) { return err == ENOSYS || err == EINVAL; }

// Undoes a placeholder entry (errno kept).
void RemoveEntryAt(int dir, const char *name, bool folder)
{
    const int saved = errno;
    unlinkat(dir, name, folder ? AT_REMOVEDIR : 0);
    errno = saved;
}

// Reads exactly n bytes; false with errno set (EIO at an early end).
bool ReadExactly(int fd, unsigned char *buf, std::size_t n)
{
    while (n > 0) {
        const ssize_t got = read(fd, buf, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        buf += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

int RenameNoReplaceAt(int fromDir, const char *from, int toDir, const char *to)
{
    if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (!CallMissing(errno))
        return -1;
    struct stat st {};
    if (fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    const bool folder = S_ISDIR(st.st_mode);
    if (!folder) {
        // A hard link takes the name only while it is free, in one step.
        if (linkat(fromDir, from, toDir, to, 0) == 0) {
            if (unlinkat(fromDir, from, 0) == 0)
                return 0;
            RemoveEntryAt(toDir, to, false);
            return -1;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
            return -1;
    }
    // The name is claimed by an entry of our own, which the rename then
    // replaces: nobody else's entry is ever put over, and in a sticky folder
    // nobody else can take ours away meanwhile.
    if (folder) {
        if (mkdirat(toDir, to, 0700) != 0)
            return -1;
    } else {
        const int fd = openat(toDir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        close(fd);
    }
    if (renameat(fromDir, from, toDir, to) == 0)
        return 0;
    RemoveEntryAt(toDir, to, folder);
    return -1;
}

UniqueFd MemoryFile(const char *name)
{
    UniqueFd fd(memfd_create(name, MFD_CLOEXEC));
    if (fd.Valid() || errno != ENOSYS)
        return fd;
    // Memory first: what these files hold may be a pass phrase.
    for (const char *dir : {"/dev/shm", "/tmp"}) {
        fd.Reset(open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (fd.Valid())
            return fd;
    }
    ScopedTempFile named;
    fd = named.Make("/tmp/ylib-memfile.");
    return fd; // the name goes with `named`, the file stays open
}

void CloseFrom(int low) noexcept
{
    if (close_range(static_cast<unsigned>(low), ~0U, 0) == 0)
        return;
    rlimit limit{};
    int top = 65536;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        top = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
    for (int fd = low; fd < top; ++fd)
        (void)close(fd);
}

bool RandomBytes(void *buf, std::size_t n)
{
    auto *out = static_cast<unsigned char *>(buf);
    while (n > 0) {
        const ssize_t got = getrandom(out, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == ENOSYS)
            break;
        if (got <= 0)
            return false;
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    if (n == 0)
        return true;
    UniqueFd fd(open("/dev/urandom", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0)
        return false;
    if (!S_ISCHR(st.st_mode)) {
        errno = ENODEV;
        return false;
    }
    return ReadExactly(fd.Get(), out, n);
}

}  // namespace ylib
