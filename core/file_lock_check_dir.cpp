#include <cerrno>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/lock_table.h"
#include "core/internal/log.h"
#include "ylib_lock.h"

namespace {

constexpr char kLockDir[] = "/tmp/lock";
constexpr mode_t kLockMode = 0600;

// The folder lies in world-writable /tmp: it must be a real folder (not a
// link someone planted) owned by root, or by this user when it is not root,
// that nobody else can add files to.
bool TrustedFolder(const struct stat &st)
{
    return S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == geteuid()) &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A lock file only its owner can open: anyone who can open a lock file can
// hold its lock (flock works through a read-only descriptor).
bool GoodLockFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) && (st.st_uid == 0 || st.st_uid == geteuid()) &&
           (st.st_mode & 07777) == kLockMode;
}

// A fresh lock file (0600, this user) in place of path: made under a
// temporary name and renamed over, so the path never goes missing. Whoever
// opened the old file keeps only a lock on a file nobody uses any more.
bool ReplaceLockFile(const char *path)
{
    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, kLockMode) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

// Makes sure the lock file at path is one of ours: a missing one is made, a
// regular file of another owner or mode replaced. Anything else (a FIFO,
// a link, a folder) is refused at once: opening it could block or lead
// elsewhere.
bool EnsureLockFile(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0) {
        if (errno != ENOENT)
            return false;
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockMode);
        if (fd < 0)
            return errno == EEXIST && lstat(path, &st) == 0 && GoodLockFile(st);
        bool ok = fchmod(fd, kLockMode) == 0;
        return close(fd) == 0 && ok;
    }
    if (GoodLockFile(st))
        return true;
    if (!S_ISREG(st.st_mode)) {
        YLOG_ERR("%s is not a regular file; refused.", path);
        return false;
    }
    YLOG_ERR("%s has owner %u and mode %04o; replaced.", path, static_cast<unsigned>(st.st_uid),
             static_cast<unsigned>(st.st_mode & 07777));
    return ReplaceLockFile(path);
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
        YLOG_ERR("%s is not a folder owned by root that only root can write", kLockDir);
        YLIB_SET_ERR(YLIB_ERR_LOCK_FOLDER);
        return -1;
    }
    for (const YLIBFILELOCK *row = ylib::lock::gTable; row->bit != 0; ++row) {
        if (!EnsureLockFile(row->szPath)) {
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
    }
    return 0;
}
