#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/bdb_file_walk.h"
#include "core/internal/bdb_io.h"
#include "core/internal/db185.h"
#include "core/internal/fd.h"
#include "core/internal/shared_folder.h"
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

void set_open_error(int err)
{
    switch (err) {
    case ENOENT:
        YLIB_SET_ERR(YLIB_ERR_NOT_EXIST);
        break;
    case EACCES:
        YLIB_SET_ERR(YLIB_ERR_PERMISSION);
        break;
    case ENOSPC:
        YLIB_SET_ERR(YLIB_ERR_NO_SPACE);
        break;
    default:
        syslog(LOG_NOTICE, "%s:%d errno=%d/%m, dbopen failed.", __FILE_NAME__, __LINE__, err);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        break;
    }
}

// The table file, opened by us and checked on its descriptor before the
// database library sees it: never through a link, never a FIFO waited on,
// and in a folder others can write only a regular file of root's that
// group and others cannot write. Anything else there counts as missing
// (ENOENT), and an open that may create refuses to make a table over it
// (EEXIST). -1 with errno.
int open_table(const char *path, int flags, bool &created)
{
    created = false;
    const bool shared = ylib::InSharedFolder(path);
    const int base = (flags & O_ACCMODE) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    ylib::UniqueFd fd(open(path, base));
    if (fd.Valid()) {
        struct stat st {};
        if (flags & O_EXCL) {
            errno = EEXIST;
            return -1;
        }
        if (fstat(fd.Get(), &st) != 0)
            return -1;
        if (S_ISREG(st.st_mode) && (!shared || ylib::PrivateRegularFile(st))) {
            if ((flags & O_TRUNC) && ftruncate(fd.Get(), 0) != 0)
                return -1;
            return fd.Release();
        }
        if (!shared) {
            YLOG_ERR("[%s] is not a regular file.", path);
            errno = EINVAL;
            return -1;
        }
        YLOG_ERR("[%s] is not a table of root's; taken as missing.", path);
        fd.Reset();
    } else if (errno == ELOOP && shared) {
        YLOG_ERR("[%s] is a link; taken as missing.", path);
    } else if (const int err = errno; err != ENOENT) {
        if (err == ELOOP)
            YLOG_ERR("[%s] is not a regular file.", path);
        errno = err;
        return -1;
    }
    if (!(flags & O_CREAT)) {
        errno = ENOENT;
        return -1;
    }
    // A new table only where the name is free: what someone else put there
    // is left alone (EEXIST), for the caller's rebuild to replace.
    fd.Reset(open(path, base | O_CREAT | O_EXCL, 0644));
    if (!fd.Valid())
        return -1;
    created = true;
    return fd.Release();
}

// The library follows every page number, link and offset of a file as it
// finds them, and faults or loops on a damaged one: a file is read through
// by our own page reader first. false (0xB100, logged) for a damaged file,
// which is left where it is: a table built from source files is built
// again by its owner, any other stays for whoever can mend it.
bool StructureSound(const char *path, int fd, const struct stat &st)
{
    if (st.st_size == 0 || ylib::bdb::KnownSound(st))
        return true;
    const std::string damage = ylib::bdb::TableFileDamage(fd, static_cast<std::uint64_t>(st.st_size));
    if (damage.empty()) {
        ylib::bdb::MarkSound(st);
        return true;
    }
    YLOG_ERR("[%s] is damaged: %s.", path, damage.c_str());
    YLIB_SET_ERR(YLIB_ERR_DB_FORMAT);
    return false;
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
    std::unique_ptr<ylib::bdb::Handle> pDb(new (std::nothrow) ylib::bdb::Handle{});
    if (!pDb) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }

    bool created = false;
    ylib::UniqueFd own(open_table(szFile, flags, created));
    if (!own.Valid()) {
        set_open_error(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(own.Get(), &st) != 0) {
        set_open_error(errno);
        return nullptr;
    }
    if (!StructureSound(szFile, own.Get(), st))
        return nullptr;

    // The library opens the very file checked above, through its
    // descriptor's name: a link flipped at the path meanwhile is never seen.
    const std::string viaFd = "/proc/self/fd/" + std::to_string(own.Get());
    db185_btreeinfo info{};
    info.flags = DB185_R_DUP;
    db185 *db = dbopen(viaFd.c_str(), flags & (O_ACCMODE | O_NONBLOCK), 0644, DB185_BTREE,
                       blDup == 1 ? &info : nullptr);
    if (db == nullptr) {
        const int err = errno;
        if (err == EINVAL) {
            // Not a B-tree of this format: remove it so that it is rebuilt
            // (the file checked above, not whatever the path names now).
            struct stat now {};
            if (lstat(szFile, &now) == 0 && same_file(now, st))
                unlink(szFile);
            YLOG_ERR("[%s] format error, remove it.", szFile);
            YLIB_SET_ERR(YLIB_ERR_DB_FORMAT);
        } else {
            if (created)
                unlink(szFile);
            set_open_error(err);
        }
        return nullptr;
    }

    const int fd = db->fd(db);
    struct stat opened {};
    if (fd < 0 || fstat(fd, &opened) != 0 || !same_file(opened, st)) {
        YLOG_ERR("[%s] changed while it was opened.", szFile);
        db->close(db);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return nullptr;
    }
    // Programs that the caller runs must not inherit the database.
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    if (geteuid() == 0)
        fix_mode(fd, opened, !created);

    pDb->db = db;
    pDb->cursorType = YLIB_BDB_CURSOR_NEXT;
    return pDb.release();
}
