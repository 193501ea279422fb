#include "core/internal/tree_remove.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "core/internal/fd.h"
#include "core/internal/tree_walk.h"

namespace ylib::tree {

namespace {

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

bool RemoveTree(const char *path)
{
    if (unlink(path) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    UniqueFd dir(open(path, kFolderOpen));
    if (!dir.Valid())
        return errno == ENOENT;
    Options options;
    options.stopAtFirst = false;
    const bool emptied = EmptyFolderAt(dir.Get(), path, options);
    dir.Reset();
    return emptied && (rmdir(path) == 0 || errno == ENOENT);
}

}  // namespace ylib::tree
