#include "core/internal/shared_folder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace ylib {

namespace {

bool OwnerIsUs(uid_t uid) { return uid == 0 || uid == geteuid(); }

// The folder part of a path ("." for a bare name, "/" for a file at the
// root).
std::string FolderPart(const char *path)
{
    const std::string p(path);
    const std::size_t slash = p.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

}  // namespace

bool OwnedByUs(const struct stat &st) { return OwnerIsUs(st.st_uid); }

bool PrivateRegularFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) && OwnerIsUs(st.st_uid) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool InSharedFolder(const char *path)
{
    // Resolved first, so that a link to /tmp/... counts as /tmp. A folder
    // that cannot be resolved is treated as shared: the stricter rules then
    // apply to whatever the open finds.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(FolderPart(path).c_str(), nullptr),
                                                      &std::free);
    if (!real)
        return true;
    std::string folder(real.get());
    for (;;) {
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0 || !OwnerIsUs(st.st_uid) ||
            (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return true;
        if (folder == "/")
            return false;
        folder = FolderPart(folder.c_str());
    }
}

int OpenMaybeShared(const char *path, int flags, bool shared, mode_t mode)
{
    if (!shared)
        return open(path, flags, mode);
    const int fd = open(path, flags | O_NOFOLLOW | O_NONBLOCK, mode);
    if (fd >= 0 && !(flags & O_NONBLOCK)) {
        const int fl = fcntl(fd, F_GETFL);
        if (fl >= 0)
            fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd;
}

}  // namespace ylib
