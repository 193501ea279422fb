#include "shares/internal/ea_follow.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/error_keep.h"
#include "core/internal/fd.h"
#include "shares/internal/ea_side.h"
#include "ylib_fs.h"
#include "zelk_index.h"

namespace zelk::ea {
namespace {

// Empties the open folder, then the caller removes it. Depth is bounded by
// the path length the file services allow.
bool EmptyFolderAt(int dirFd, int depth)
{
    if (depth > 2048)
        return false;
    const int walkFd = dup(dirFd);
    if (walkFd < 0)
        return false;
    DIR *dir = fdopendir(walkFd);
    if (dir == nullptr) {
        close(walkFd);
        return false;
    }
    bool ok = true;
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (unlinkat(dirFd, name, 0) == 0 || errno == ENOENT)
            continue;
        if (errno != EISDIR && errno != EPERM) {
            ok = false;
            continue;
        }
        ylib::UniqueFd sub(
            openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub.Valid() || !EmptyFolderAt(sub.Get(), depth + 1) ||
            unlinkat(dirFd, name, AT_REMOVEDIR) != 0)
            ok = false;
    }
    closedir(dir);
    return ok;
}

} // namespace

int FolderTypeOf(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const std::string folder = slash == path ? std::string("/") : std::string(path, slash);
    return ZELKGetFSType(folder.c_str(), 0);
}

bool RemoveTree(const char *path)
{
    if (unlink(path) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    ylib::UniqueFd dir(open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.Valid())
        return errno == ENOENT;
    const bool emptied = EmptyFolderAt(dir.Get(), 0);
    dir.Reset();
    return emptied && (rmdir(path) == 0 || errno == ENOENT);
}

namespace {

bool CopyWithMode(const char *src, const char *dst, bool keepMode, mode_t mode)
{
    ylib::UniqueFd in(open(src, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.Valid())
        return false;
    struct stat st {};
    if (fstat(in.Get(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    const mode_t wanted = keepMode ? (st.st_mode & 07777) : mode;
    ylib::UniqueFd out = CreateFreshSideFile(dst, 0600);
    if (!out.Valid())
        return false;
    if (!CopyDescriptor(in.Get(), out.Get()) || fchmod(out.Get(), wanted) != 0 || !out.Close()) {
        const int error = errno;
        unlink(dst);
        errno = error;
        return false;
    }
    return true;
}

} // namespace

bool CopySideFile(const char *src, const char *dst, mode_t mode)
{
    return CopyWithMode(src, dst, false, mode);
}

bool CopySideFileKeepMode(const char *src, const char *dst)
{
    return CopyWithMode(src, dst, true, 0);
}

bool MoveSideFile(const char *src, const char *dst)
{
    if (rename(src, dst) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    return CopySideFileKeepMode(src, dst) && UnlinkGone(src);
}

bool IsFolder(const char *path)
{
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRealFolder(const char *path)
{
    struct stat st {};
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void FileIndexRequest(const char *path, const char *other, int op)
{
    ylib::ErrorStateKeeper keep;
    (void)ZELKFIndexAdd(path, other, op);
}

bool UnlinkGone(const char *path)
{
    return unlink(path) == 0 || errno == ENOENT;
}

} // namespace zelk::ea
