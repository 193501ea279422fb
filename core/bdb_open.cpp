#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/db185.h"
#include "core/internal/log.h"
#include "ylib_bdb.h"

namespace {

// What dbopen accepts besides the access mode; anything else (O_NOFOLLOW,
// O_CLOEXEC ...) it answers with EINVAL, which would read as a damaged file
// and cost the caller the file.
constexpr int kOpenFlags = O_CREAT | O_EXCL | O_TRUNC | O_NONBLOCK;

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Gives the open file the mode the decisions ask for, as root only (other
// users cannot change another owner's file): a new file 0644, an existing
// one its own mode less write bits for group and others, so that a table
// its owner made private stays private.
void fix_mode(int fd, const struct stat &st, bool existed)
{
    const mode_t now = st.st_mode & 07777;
    const mode_t want = existed ? (now & ~static_cast<mode_t>(022)) : 0644;
    if (want != now && fchmod(fd, want) != 0)
        YLOG_ERR("errno=%d/%m, chmod failed.", errno);
}

}  // namespace

extern "C" PYLIBBDB YLIBCBdbOpen(const char *szFile, int flags, int blDup)
{
    const int access = flags & O_ACCMODE;
    if (szFile == nullptr || *szFile == '\0' || (flags & ~(O_ACCMODE | kOpenFlags)) != 0 ||
        (access != O_RDONLY && access != O_RDWR)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    auto *pDb = new (std::nothrow) YLIBBDB{};
    if (pDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }

    // The files live in shared folders such as /tmp: never follow a link or
    // open anything but a regular file.
    struct stat before {};
    const bool existed = lstat(szFile, &before) == 0;
    if (existed && !S_ISREG(before.st_mode)) {
        YLOG_ERR("[%s] is not a regular file.", szFile);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        delete pDb;
        return nullptr;
    }

    db185_btreeinfo info{};
    info.flags = DB185_R_DUP;
    db185 *db = dbopen(szFile, flags, 0644, DB185_BTREE, blDup == 1 ? &info : nullptr);
    if (db == nullptr) {
        const int err = errno;
        struct stat now {};
        switch (err) {
        case ENOENT:
            YLIB_SET_ERR(YLIB_ERR_NOT_EXIST);
            break;
        case EACCES:
            YLIB_SET_ERR(YLIB_ERR_PERMISSION);
            break;
        case EINVAL:
            // Not a B-tree of this format: remove it so that it is rebuilt.
            if (lstat(szFile, &now) == 0 && S_ISREG(now.st_mode))
                unlink(szFile);
            YLOG_ERR("[%s] format error, remove it.", szFile);
            YLIB_SET_ERR(YLIB_ERR_DB_FORMAT);
            break;
        case ENOSPC:
            YLIB_SET_ERR(YLIB_ERR_NO_SPACE);
            break;
        default:
            syslog(LOG_NOTICE, "%s:%d errno=%d/%m, dbopen failed.", __FILE_NAME__, __LINE__, err);
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            break;
        }
        delete pDb;
        return nullptr;
    }

    // What was opened must still be the regular file at the path.
    const int fd = db->fd(db);
    struct stat st {};
    struct stat at {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || lstat(szFile, &at) != 0 ||
        !S_ISREG(at.st_mode) || !same_file(st, at) || (existed && !same_file(st, before))) {
        YLOG_ERR("[%s] changed while it was opened.", szFile);
        db->close(db);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        delete pDb;
        return nullptr;
    }
    // Programs that the caller runs must not inherit the database.
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    if (geteuid() == 0)
        fix_mode(fd, st, existed);

    pDb->db = db;
    pDb->cursorType = YLIB_BDB_CURSOR_NEXT;
    return pDb;
}
