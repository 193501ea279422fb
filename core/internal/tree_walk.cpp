#include "core/internal/tree_walk.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"

namespace ylib::tree {

namespace {

bool Walk(int dirFd, dev_t dev, const std::string &shown, const FolderVisitor &visit, int depth)
{
    if (depth > kMaxDepth) {
        errno = ELOOP;
        return false;
    }
    std::vector<std::string> names;
    if (!EntryNames(dirFd, names))
        return false;
    bool ok = true;
    for (const std::string &name : names) {
        struct stat st {};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (!S_ISDIR(st.st_mode) || st.st_dev != dev)
            continue;
        UniqueFd sub(openat(dirFd, name.c_str(), kFolderOpen));
        if (!sub.Valid()) {
            // Gone or swapped for something else meanwhile: nothing to walk.
            ok = ok && (errno == ENOENT || errno == ELOOP || errno == ENOTDIR);
            continue;
        }
        // The folder opened, not the one looked at before, is what counts.
        if (fstat(sub.Get(), &st) != 0 || st.st_dev != dev)
            continue;
        const std::string path = shown + "/" + name;
        if (visit(Folder{dirFd, name, path, sub.Get()}) && !Walk(sub.Get(), dev, path, visit, depth + 1))
            ok = false;
    }
    return ok;
}

// Gives the entry name of the folder open at dirFd mode when it is a
// regular file with one name.
bool ChangeEntryMode(int dirFd, const std::string &name, mode_t mode)
{
    struct stat st {};
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode))
        return true;  // folders are changed by the walk itself
    // O_NONBLOCK: a FIFO put in the file's place never holds the walk up.
    UniqueFd fd(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid())
        return errno == ENOENT || errno == ELOOP;
    if (fstat(fd.Get(), &st) != 0)
        return false;
    // Not the file's device: an overlay answers a file's with that of the
    // layer it lies in. Mounts show in their folders.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
        return true;
    return (st.st_mode & 07777) == mode || fchmod(fd.Get(), mode) == 0;
}

bool ChangeFilesIn(int dirFd, mode_t mode)
{
    std::vector<std::string> names;
    if (!EntryNames(dirFd, names))
        return false;
    bool ok = true;
    for (const std::string &name : names)
        if (!ChangeEntryMode(dirFd, name, mode))
            ok = false;
    return ok;
}

bool ChangeFolder(int fd, mode_t mode)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return false;
    return (st.st_mode & 07777) == mode || fchmod(fd, mode) == 0;
}

}  // namespace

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
    // fdopendir reads from the descriptor's offset, which the copy shares.
    rewinddir(dir);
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

bool ForEachFolderAt(int dirFd, const std::string &shown, const FolderVisitor &visit)
{
    struct stat st {};
    if (fstat(dirFd, &st) != 0)
        return false;
    return Walk(dirFd, st.st_dev, shown, visit, 0);
}

bool ChangeModesAt(int dirFd, const std::string &shown, mode_t mode)
{
    struct stat st {};
    if (fstat(dirFd, &st) != 0)
        return false;
    bool ok = ChangeFolder(dirFd, mode) && ChangeFilesIn(dirFd, mode);
    const bool walked = ForEachFolderAt(dirFd, shown, [&](const Folder &folder) {
        if (!ChangeFolder(folder.fd, mode) || !ChangeFilesIn(folder.fd, mode))
            ok = false;
        return true;
    });
    return ok && walked;
}

}  // namespace ylib::tree
