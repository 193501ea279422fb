/*
 * Gives the side-data code its basic file operations: status and time system calls, creating and
 * copying files, and small path and string helpers. CreateFreshSideFile and CopyDescriptor are
 * meant to be paired, one supplying the new descriptor that the other fills.
 */
#include "shares/internal/ea_side.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/internal/fd_io.h"

namespace zelk::ea {

bool DosStatusGet(const char *path, DosStatus &out)
{
    // Reset first, so values from an earlier call do not survive a failed one.
    out = DosStatus{};
    return syscall(kSysDosStatus, path, &out) == 0;
}

void DosHiddenSet(const char *path, bool hidden)
{
    (void)syscall(kSysDosHidden, path, hidden ? kDosHiddenOn : kDosHiddenOff);
}

bool CreateTimeSet(const char *path, int64_t createTime, int64_t modifyTime)
{
    const int64_t times[2] = {createTime, modifyTime};
    return syscall(kSysCreateTimeSet, path, times) == 0;
}

bool PathExists(const char *path)
{
    // lstat makes a dangling symbolic link count as existing.
    struct stat st {};
    return lstat(path, &st) == 0;
}

ylib::UniqueFd CreateFreshSideFile(const char *path, mode_t mode)
{
    // The old entry goes first because O_EXCL refuses an existing name; if one reappears in
    // between, the open fails instead of reusing it.
    if (unlink(path) != 0 && errno != ENOENT)
        return ylib::UniqueFd();
    return ylib::UniqueFd(
        open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
}

bool CopyDescriptor(int from, int to)
{
    char buf[16384];
    for (;;) {
        const ssize_t got = read(from, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!ylib::WriteFull(to, buf, static_cast<std::size_t>(got)))
            return false;
    }
}

const char *LastComponent(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool CopyBounded(char *out, std::size_t cbOut, const std::string &text)
{
    if (cbOut == 0)
        return false;
    // With cbOut 4, "abc" fits and gives true; "abcd" is cut to "abc" and gives false.
    const std::size_t n = text.size() < cbOut ? text.size() : cbOut - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n == text.size();
}

} // namespace zelk::ea
