#include "core/internal/kernel_calls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// The fallback claims the new name with an entry of the moved one's kind
// that has no permission bits at all, which nothing else here makes: a
// fallback killed before its rename leaves one, and the next call for the
// name knows it for its own and renames over it instead of failing for
// good with EEXIST.
constexpr mode_t kPlaceholderMode = 0;

bool ClaimName(int dir, const char *name, bool folder)
{
    if (folder)
        return mkdirat(dir, name, kPlaceholderMode) == 0;
    const int fd = openat(dir, name, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          kPlaceholderMode);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Whether the name holds a placeholder a killed fallback left: of the
// kind, this user's, no permission bits, and (a file) empty and linked
// once. A folder's emptiness the rename over it checks itself. errno kept.
bool LeftPlaceholderAt(int dir, const char *name, bool folder)
{
    const int saved = errno;
    struct stat st {};
    const bool found = fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    errno = saved;
    if (!found || (st.st_mode & 07777) != kPlaceholderMode || st.st_uid != geteuid())
        return false;
    if (folder)
        return S_ISDIR(st.st_mode);
    return S_ISREG(st.st_mode) && st.st_size == 0 && st.st_nlink == 1;
}

// Whether the name already is the entry being moved: a fallback killed
// between its link and its unlink left the entry under both names.
bool SameEntryAt(int dir, const char *name, const struct stat &moved)
{
    const int saved = errno;
    struct stat st {};
    const bool same = fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      st.st_dev == moved.st_dev && st.st_ino == moved.st_ino;
    errno = saved;
    return same;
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

// Closes the open descriptors from low up that the kernel lists in
// /proc/self/fd: one call each for those open rather than one for every
// number up to the limit, which may be a million (and under valgrind, one
// warning for each of its own). Async-signal-safe: raw directory reads
// into a buffer on the stack. false when there is no list to read.
bool CloseListed(int low) noexcept
{
    const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    alignas(8) char buf[4096];
    for (;;) {
        const long got = syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (got <= 0)
            break;
        bool closed = false;
        for (long at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buf + at);
            at += entry->d_reclen;
            int fd = 0;
            const char *c = entry->d_name;
            if (*c < '0' || *c > '9')
                continue;
            for (; *c >= '0' && *c <= '9' && fd < INT_MAX / 10; ++c)
                fd = fd * 10 + (*c - '0');
            // One that is not ours to close (EBADF: valgrind's own) stays
            // listed: only a closed one asks for another pass.
            if (*c == '\0' && fd >= low && fd != dir && (close(fd) == 0 || errno != EBADF))
                closed = true;
        }
        // The listing changed under the reads: from its start again.
        if (closed && lseek(dir, 0, SEEK_SET) != 0)
            break;
    }
    close(dir);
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
        // A hard link takes the name only while it is free, in one step;
        // the old name's removal is then all that is left to do, now or
        // on the call after a kill between the two.
        if (linkat(fromDir, from, toDir, to, 0) == 0 ||
            (errno == EEXIST && SameEntryAt(toDir, to, st))) {
            if (unlinkat(fromDir, from, 0) == 0)
                return 0;
            RemoveEntryAt(toDir, to, false);
            return -1;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK &&
            !(errno == EEXIST && LeftPlaceholderAt(toDir, to, false)))
            return -1;
    }
    // The name is claimed by an entry of our own, which the rename then
    // replaces: nobody else's entry is ever put over, and in a sticky folder
    // nobody else can take ours away meanwhile.
    if (!ClaimName(toDir, to, folder) && !(errno == EEXIST && LeftPlaceholderAt(toDir, to, folder)))
        return -1;
    if (renameat(fromDir, from, toDir, to) == 0)
        return 0;
    // A placeholder folder someone filled is a taken name.
    if (errno == ENOTEMPTY)
        errno = EEXIST;
    RemoveEntryAt(toDir, to, folder);
    return -1;
}

bool RemoveLeftPlaceholderAt(int dir, const char *name)
{
    for (const bool folder : {true, false})
        if (LeftPlaceholderAt(dir, name, folder))
            return unlinkat(dir, name, folder ? AT_REMOVEDIR : 0) == 0;
    return false;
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
    if (CloseListed(low))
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
