#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/lock_table.h"
#include "core/internal/log.h"
#include "ylib_lock.h"

namespace {

constexpr char kLockDir[] = "/tmp/lock";

// The folder lies in world-writable /tmp: it must be a real folder (not a
// link someone planted) owned by root, or by this user when it is not root.
bool TrustedFolder(const struct stat &st)
{
    return S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == geteuid());
}

}  // namespace

extern "C" int YLIBCFileLockCheckDir(void)
{
    struct stat st;
    if (lstat(kLockDir, &st) != 0) {
        if (errno != ENOENT || (mkdir(kLockDir, 0700) != 0 && errno != EEXIST) ||
            chmod(kLockDir, 0755) != 0 || lstat(kLockDir, &st) != 0) {
            YLIB_SET_ERR(YLIB_ERR_LOCK_FOLDER);
            return -1;
        }
    }
    if (!TrustedFolder(st)) {
        YLOG_ERR("%s is not a folder owned by root", kLockDir);
        YLIB_SET_ERR(YLIB_ERR_LOCK_FOLDER);
        return -1;
    }
    for (const YLIBFILELOCK *row = ylib::lock::gTable; row->bit != 0; ++row) {
        if (lstat(row->szPath, &st) == 0 && S_ISREG(st.st_mode))
            continue;
        const int fd = open(row->szPath, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 || close(fd) != 0) {
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
    }
    return 0;
}
