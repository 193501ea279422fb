/*
 * Deletes a folder with its contents, or unlinks whatever else the path names. The folder is
 * opened without following a link, emptied through its descriptor, then closed and removed by
 * name.
 */
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/tree_remove.h"
#include "services/internal/bkp_work.h"

namespace {

// O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the
// emptying cannot start in the link's target.
constexpr int kBkpFolderOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Empties the folder open at fd (shown as shown in messages), by
// descriptor; the first failure ends the walk and is logged.
int BkpEmptyFolder(int fd, const std::string &shown)
{
    ylib::tree::Options options;
    options.onFailure = [](ylib::tree::Failure why, const std::string &path) {
        switch (why) {
        case ylib::tree::Failure::RemoveFolder:
            BKP_LOG("Remove %s failed.", path.c_str());
            break;
        case ylib::tree::Failure::Unlink:
            BKP_LOG("unlink %s failed.", path.c_str());
            break;
        default:
            BKP_LOG("opendir %s failed.", path.c_str());
            break;
        }
    };
    return ylib::tree::EmptyFolderAt(fd, shown, options) ? 0 : -1;
}

}  // namespace

int ZELKBkpRemoveDir(const char *szPath)
{
    if (szPath == nullptr) {
        BKP_LOG("Input bad parameter.");
        return -1;
    }
    struct stat st {};
    // A path that does not exist is already removed, hence 0.
    if (lstat(szPath, &st) != 0)
        return errno == ENOENT ? 0 : -1;
    // lstat does not follow links, so for a link to a folder the link itself is unlinked and its
    // target stays.
    if (!S_ISDIR(st.st_mode)) {
        unlink(szPath);
        return 0;
    }
    ylib::UniqueFd top(open(szPath, kBkpFolderOpen));
    if (!top.Valid()) {
        // The path was a folder at lstat but is now a link or another file, so it is handled as
        // above.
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
    // rmdir takes only an empty folder: an entry added since the emptying makes it fail.
    if (rmdir(szPath) != 0) {
        BKP_LOG("Remove %s failed.", szPath);
        return -1;
    }
    return 0;
}
