/*
 * Removes the folder that encloses szPath, provided it holds nothing but a regular file named
 * ".cover". The last component of szPath only serves to find the folder and need not exist. The
 * scan through EAReadDirName gives up at the first other entry, so nothing is deleted before the
 * whole folder has been seen.
 */
#include "zelk_ea.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/log.h"

namespace {

struct RemoveEADirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

} // namespace

extern "C" int EARemoveEADir(const char *szPath)
{
    if (szPath == nullptr)
        return -1;
    const char *slash = std::strrchr(szPath, '/');
    if (slash == nullptr)
        return -1;
    const std::string folder(szPath, slash);
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::unique_ptr<DIR, RemoveEADirCloser> dir(dirFd >= 0 ? fdopendir(dirFd) : nullptr);
    if (!dir) {
        if (dirFd >= 0)
            close(dirFd);
        if (errno != ENOENT)
            YLOG_ERR("(%s) failed to opendir %s, reason=%s.\n", "EARemoveEADir", folder.c_str(),
                     std::strerror(errno));
        return -1;
    }
    bool cover = false;
    while (const char *name = EAReadDirName(dir.get())) {
        struct stat st {};
        if (std::strcmp(name, ".cover") == 0 &&
            fstatat(dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            cover = true;
            continue;
        }
        return -1; // another file's side data is still there
    }
    // rmdir refuses a folder with entries, so the cover goes first; an entry added since the scan
    // makes rmdir fail and survives.
    if (cover)
        (void)unlinkat(dirfd(dir.get()), ".cover", 0);
    dir.reset();
    return rmdir(folder.c_str()) == 0 ? 0 : -1;
}
