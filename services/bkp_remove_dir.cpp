#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/fd.h"
#include "services/internal/bkp_work.h"

namespace {

constexpr int kBkpFolderOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in the folder of fd, read before anything is removed from it.
bool BkpEntryNames(int fd, std::vector<std::string> &names)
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
        const std::string name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    const bool ok = errno == 0;
    closedir(dir);
    return ok;
}

// Empties the folder open at fd (shown as shown in messages). Every entry
// is looked at and removed relative to fd, and a sub-folder is opened
// without following a link: an entry swapped for a link during the walk
// is removed as a link, and what it points to is never reached.
int BkpEmptyFolder(int fd, const std::string &shown)
{
    std::vector<std::string> names;
    if (!BkpEntryNames(fd, names)) {
        BKP_LOG("opendir %s failed.", shown.c_str());
        return -1;
    }
    for (const std::string &name : names) {
        const std::string path = shown + "/" + name;
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            BKP_LOG("stat %s failed.", path.c_str());
            return -1;
        }
        if (S_ISDIR(st.st_mode)) {
            ylib::UniqueFd sub(openat(fd, name.c_str(), kBkpFolderOpen));
            if (sub.Valid()) {
                if (BkpEmptyFolder(sub.Get(), path) != 0)
                    return -1;
                sub.Reset();
                if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) {
                    BKP_LOG("Remove %s failed.", path.c_str());
                    return -1;
                }
                continue;
            }
            if (errno != ELOOP && errno != ENOTDIR) {
                BKP_LOG("opendir %s failed.", path.c_str());
                return -1;
            }
            // No folder any more: removed as what it is now.
        }
        if (unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            BKP_LOG("unlink %s failed.", path.c_str());
            return -1;
        }
    }
    return 0;
}

}  // namespace

int ZELKBkpRemoveDir(const char *szPath)
{
    if (szPath == nullptr) {
        BKP_LOG("Input bad parameter.");
        return -1;
    }
    struct stat st {};
    if (lstat(szPath, &st) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!S_ISDIR(st.st_mode)) {
        unlink(szPath);
        return 0;
    }
    ylib::UniqueFd top(open(szPath, kBkpFolderOpen));
    if (!top.Valid()) {
        if (errno == ELOOP || errno == ENOTDIR) {
            unlink(szPath);
            return 0;
        }
        BKP_LOG("opendir %s failed.", szPath);
        return -1;
    }
    if (BkpEmptyFolder(top.Get(), szPath) != 0)
        return -1;
    top.Reset();
    if (rmdir(szPath) != 0) {
        BKP_LOG("Remove %s failed.", szPath);
        return -1;
    }
    return 0;
}
