/*
 * Carries out the file work needed when side data follows a copy, move or removal. Both public
 * copy functions go through CopyWithMode, and MoveSideFile falls back on a copy when rename cannot
 * cross volumes. The copying and moving functions return false with errno describing the failure.
 */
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
#include "core/internal/tree_remove.h"
#include "shares/internal/ea_side.h"
#include "ylib_fs.h"
#include "zelk_index.h"

namespace zelk::ea {

int FolderTypeOf(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // "/a/b" gives "/a"; "/a" gives "/", since cutting at the leading slash would leave an empty
    // path.
    const std::string folder = slash == path ? std::string("/") : std::string(path, slash);
    return ZELKGetFSType(folder.c_str(), 0);
}

bool RemoveTree(const char *path) { return ylib::tree::RemoveTree(path); }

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
        // fstat succeeded, so errno has to be set by hand for a folder, FIFO or other unsuitable
        // source.
        errno = EINVAL;
        return false;
    }
    // The mask 07777 keeps the setuid, setgid and sticky bits as well as the permissions.
    const mode_t wanted = keepMode ? (st.st_mode & 07777) : mode;
    ylib::UniqueFd out = CreateFreshSideFile(dst, 0600);
    if (!out.Valid())
        return false;
    if (!CopyDescriptor(in.Get(), out.Get()) || fchmod(out.Get(), wanted) != 0 || !out.Close()) {
        // Saved because unlink may overwrite the error the caller should see.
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
    // The source goes only after the copy is complete. If removing it fails, the result is false
    // although dst exists.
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
