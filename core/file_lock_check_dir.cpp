#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/file_stamp.h"
#include "core/internal/lock_table.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "ylib_lock.h"

namespace {

constexpr char kLockDir[] = "/tmp/lock";
constexpr mode_t kLockDirMode = 0755;
constexpr mode_t kLockMode = 0600;

// A lock file only its owner can open: anyone who can open a lock file can
// hold its lock (flock works through a read-only descriptor).
bool GoodLockFile(const struct stat &st)
{
    return ylib::PrivateRegularFile(st) && (st.st_mode & 07777) == kLockMode;
}

// The lock folder as it stood when every lock file in it was last found
// right. Any entry made, removed or renamed in it since gives the folder a
// new change time, so while the folder still stands so, the files are as
// they were found and need no second look. That holds only for a change
// time older than the look itself: a change within the same tick of the
// file-system clock would keep it.
struct CheckedFolder {
    bool valid = false;
    ylib::FileStamp stamp;
};
CheckedFolder gChecked;

bool StandsAsChecked(const struct stat &st)
{
    return gChecked.valid && gChecked.stamp == ylib::FileStamp::Of(st);
}

}  // namespace

namespace ylib::lock {

// Makes sure the lock file at path is one of ours: a missing one is made, a
// regular file of another owner or mode replaced by a new one (whoever
// opened the old one keeps only a lock on a file nobody uses any more).
// Anything else (a FIFO, a link, a folder) is refused at once and left
// alone: only root can put one in the folder, and opening it could block or
// lead elsewhere. Looked at through its own descriptor, never by path.
bool EnsureLockFile(const char *path)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        ylib::UniqueFd fd(open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.Valid()) {
            if (errno == ELOOP)
                YLOG_ERR("%s is a link; refused.", path);
            if (errno != ENOENT)
                return false;
            fd.Reset(open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockMode));
            if (!fd.Valid() && errno == EEXIST)
                continue;  // another process made it first: look at that one
            // The umask may have taken bits away; the mode is exact.
            return fd.Valid() && fchmod(fd.Get(), kLockMode) == 0;
        }
        struct stat st {};
        if (fstat(fd.Get(), &st) != 0)
            return false;
        if (GoodLockFile(st))
            return true;
        if (!S_ISREG(st.st_mode)) {
            YLOG_ERR("%s is not a regular file; refused.", path);
            return false;
        }
        YLOG_ERR("%s has owner %u and mode %04o; replaced.", path,
                 static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777));
        return ylib::shared::ReplaceWithOwnFile(path, kLockMode).Valid();
    }
    return false;
}

}  // namespace ylib::lock

extern "C" int YLIBCFileLockCheckDir(void)
{
    // Made with mkdir and given its mode through its own descriptor, never
    // by path: a link put in its place meanwhile changes nothing it points
    // to. Anything there that is not a folder of root's closed to others
    // (another user's folder, a link, a file) is renamed aside and the
    // folder made again, so nobody can keep the named locks away for good.
    const ylib::UniqueFd folder = ylib::shared::EnsureOwnFolder(kLockDir, kLockDirMode);
    if (!folder.Valid()) {
        YLOG_ERR("%s cannot be made a folder of root's, errno=%m", kLockDir);
        YLIB_SET_ERR(YLIB_ERR_LOCK_FOLDER);
        return -1;
    }
    // The file-system clock is the coarse one: taken before the look, any
    // change after it is stamped no earlier.
    struct timespec lookStart {};
    struct stat folderSt {};
    const bool timed = ylib::FileStamp::Now(lookStart) && fstat(folder.Get(), &folderSt) == 0;
    if (timed && StandsAsChecked(folderSt))
        return 0;
    gChecked.valid = false;
    for (const YLIBFILELOCK *row = ylib::lock::gTable; row->bit != 0; ++row) {
        // Every lock call comes here, so the usual case, a lock file that is
        // already right, costs one look at the entry in the folder held open
        // above (only root can change its entries). Whatever else is found
        // goes the careful way below; and the lock itself is taken on the
        // file it opens, never on what was looked at here.
        const char *slash = std::strrchr(row->szPath, '/');
        struct stat st {};
        const bool inFolder = slash == row->szPath + sizeof kLockDir - 1 &&
                              std::strncmp(row->szPath, kLockDir, sizeof kLockDir - 1) == 0;
        if (inFolder && fstatat(folder.Get(), slash + 1, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            GoodLockFile(st))
            continue;
        if (!ylib::lock::EnsureLockFile(row->szPath)) {
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
    }
    // What this look made or replaced changed the folder again: it is
    // taken as it stands now, when that is older than the look.
    if (timed && fstat(folder.Get(), &folderSt) == 0 &&
        ylib::FileStamp::Of(folderSt).EarlierThan(lookStart))
        gChecked = {true, ylib::FileStamp::Of(folderSt)};
    return 0;
}
