#include "core/internal/tree_remove.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "core/internal/fd.h"

namespace ylib::tree {

namespace {

constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Deeper than any path the file services allow.
constexpr int kMaxDepth = 2048;

// The names in the folder of fd, read before anything is removed from it.
bool EntryNames(int fd, std::vector<std::string> &names)
{
    const int copy = dup(fd);
    if (copy < 0)
        return false;
    DIR *dir = fdopendir(copy);
    if (dir == nullptr) {
        close(copy);
        return false;
    }
    errno = 0;
    while (const dirent *entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    const int err = errno;
    closedir(dir);
    errno = err;
    return err == 0;
}

bool Empty(int dirFd, const std::string &shown, const Options &options, int depth)
{
    auto failed = [&](Failure why, const std::string &path) {
        if (options.onFailure) {
            const int err = errno;
            options.onFailure(why, path);
            errno = err;
        }
        return false;
    };
    if (depth > kMaxDepth)
        return failed(Failure::TooDeep, shown);
    std::vector<std::string> names;
    if (!EntryNames(dirFd, names))
        return failed(Failure::List, shown);
    bool ok = true;
    for (const std::string &name : names) {
        // Most entries are files: one call removes them.
        if (unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        const std::string path = shown + "/" + name;
        if (errno != EISDIR && errno != EPERM) {
            ok = failed(Failure::Unlink, path);
        } else if (UniqueFd sub(openat(dirFd, name.c_str(), kFolderOpen)); sub.Valid()) {
            if (!Empty(sub.Get(), path, options, depth + 1)) {
                ok = false;
            } else {
                sub.Reset();
                if (unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                    ok = failed(Failure::RemoveFolder, path);
            }
        } else if (errno == ENOENT) {
            continue;
        } else if (errno != ELOOP && errno != ENOTDIR) {
            ok = failed(Failure::OpenFolder, path);
        } else if (unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
            // No folder any more: removed as what it is now.
            ok = failed(Failure::Unlink, path);
        }
        if (!ok && options.stopAtFirst)
            return false;
    }
    return ok;
}

}  // namespace

bool EmptyFolderAt(int dirFd, const std::string &shown, const Options &options)
{
    return Empty(dirFd, shown, options, 0);
}

}  // namespace ylib::tree
