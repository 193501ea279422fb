/*
 * Copies or moves a folder tree, depth first. ZELKFileICopyDirectory refuses a target inside its
 * source and starts CopyDir, which for a move first tries MoveByRename and otherwise makes the
 * folder, hands its entries to CopyEntry and closes with FinishDir. CopyEntry sends files to
 * ZELKFileICopy and subfolders back to CopyDir, so the two call each other down the tree with one
 * shared, unchanged Tree. FinishDir must come after the entries, because creating them changes the
 * folder's times.
 */
#include "zelk_file_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "shares/internal/file_copy.h"
#include "ylib_fs.h"
#include "zelk_backup.h"
#include "zelk_ea.h"

namespace {

using namespace zelk::copy;

// closedir also closes the descriptor given to fdopendir, so CopyDir must not close sfd once the
// stream exists.
struct CopyDirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

// For mkdir, ENOENT means a missing parent. EEXIST does not get here: CopyDir handles it first.
int MkdirCode(int err)
{
    switch (err) {
    case ENOENT:
        return YLIB_ERR_MISSING;
    case EPERM:
    case EACCES:
        return YLIB_ERR_PERMISSION;
    case ENOSPC:
        return YLIB_ERR_NO_SPACE;
    case EROFS:
        return YLIB_ERR_READ_ONLY_FS;
    case ENAMETOOLONG:
        return ZELK_COPY_ERR_NAME_LONG;
    case EDQUOT:
        return ZELK_COPY_ERR_QUOTA;
    default:
        return YLIB_ERR_GENERIC;
    }
}

// opt refers to the options held by ZELKFileICopyDirectory for the whole walk. The volume types
// are found once by the caller and used at every level, so they are not looked up again per entry.
struct Tree {
    const ZELKCOPYOPT &opt;
    int ts;
    int td;
    int fidx;
    bool Media() const { return opt.blNoMediaIndex != 1; }
};

int CopyDir(const Tree &tree, const char *s, const char *dIn, bool top);

// A moved tree within one volume is one rename.
enum class Renamed { Done, Failed, Copy };
// Done means nothing is left to do, Failed ends this folder with -1, and Copy tells CopyDir to
// walk the folder instead.
Renamed MoveByRename(const Tree &tree, const char *s, const char *d)
{
    if (std::rename(s, d) == 0) {
        struct stat st {};
        if (stat(d, &st) != 0) {
            YLOG_ERR("failed to get size of [%s], reason=[(%d)%m]", d, errno);
            return Renamed::Failed;
        }
        // Measured at d, because s no longer exists after the rename.
        if (tree.opt.pfnProgress != nullptr)
            tree.opt.pfnProgress(static_cast<uint64_t>(ZELKFSGetDirSize(d)), 0);
        (void)ZELKEACopy(s, d, 1, tree.opt.blEADirAcrossFat, tree.ts, tree.td, tree.fidx,
                         tree.Media());
        return Renamed::Done;
    }
    const int err = errno;
    switch (err) {
    // These do not rule out a copy: EXDEV is another filesystem, and ENOTEMPTY or EEXIST is a
    // target folder with contents, into which the source is then merged.
    case EXDEV:
    case EBUSY:
    case ENOTEMPTY:
    case EEXIST:
        return Renamed::Copy;
    case EACCES:
    case EROFS:
    case EPERM:
        YLOG_ERR("rename fail from(%s) to(%s) reason[(%d)%m]", s, d, err);
        YLIB_SET_ERR(YLIB_ERR_PERMISSION);
        return Renamed::Failed;
    case ENOENT:
        YLOG_ERR("rename fail from(%s) to(%s) reason[(%d)%m]", s, d, err);
        YLIB_SET_ERR(YLIB_ERR_NOT_EXIST);
        return Renamed::Failed;
    default:
        YLOG_ERR("rename [%s] to [%s] fail reason[(%d)%m]", s, d, err);
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return Renamed::Failed;
    }
}

// One entry of the source folder: 0 copied, skipped or passed over; -1
// ends the copy (stop on error).
int CopyEntry(const Tree &tree, DIR *dir, const dirent *entry, const std::string &s,
              const std::string &d)
{
    const char *name = entry->d_name;
    const std::string from = s + "/" + name;
    const std::string to = d + "/" + name;
    const bool stop = tree.opt.blStopOnError != 0;
    // size() leaves out the terminating null, so a path of exactly ZELK_COPY_NAME_MAX bytes would
    // not fit a buffer of that size, such as the one used for FAT names.
    if (from.size() >= ZELK_COPY_NAME_MAX || to.size() >= ZELK_COPY_NAME_MAX) {
        YLIB_SET_ERR(ZELK_COPY_ERR_NAME_LONG);
        ReportError(tree.opt, from.c_str());
        return stop ? -1 : 0;
    }
    unsigned char type = entry->d_type;
    // Some filesystems do not fill in d_type and give DT_UNKNOWN. The type is then read without
    // following links, so a link is not mistaken for its target.
    if (tree.ts == 0 || type == DT_UNKNOWN) {
        struct stat st {};
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            // Without blStopOnError an entry that cannot be examined, such as one deleted since it
            // was listed, is passed over with no report.
            if (!stop)
                return 0;
            if (err == EACCES)
                YLIB_SET_ERR(YLIB_ERR_PERMISSION);
            else if (err == ENOENT)
                YLIB_SET_ERR(YLIB_ERR_NOT_EXIST);
            else {
                YLOG_ERR("failed to stat destination path = %s, reason=[(%d)%m]", from.c_str(), err);
                YLIB_SET_ERR(YLIB_ERR_GENERIC);
            }
            return -1;
        }
        type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    int result;
    if (type == DT_REG)
        result = ZELKFileICopy(from.c_str(), to.c_str(), &tree.opt, tree.td, tree.fidx);
    else if (type == DT_DIR)
        result = CopyDir(tree, from.c_str(), to.c_str(), false);
    else
        return 0; // links, devices and FIFOs are not copied
    if (result != 0)
        return stop ? -1 : 0;
    // Clears the bit on the source folder s, not on the entry, and does so after each entry that
    // returned 0. A failure is only logged.
    if (tree.opt.blClearArchiveBit && ZELKBackupCleanDirArchiveBit(s.c_str()) != 0)
        YLOG_ERR("ZELKBackupCleanDirArchiveBit() failed!! szDir=[%s], zelkerr=[0x%04X]", s.c_str(),
                 YLIBCErrorGetCode());
    return 0;
}

// The folder made last of all gets the source's attributes, owner and times.
int FinishDir(const Tree &tree, DIR *dir, const char *s, const char *d)
{
    struct stat sst {};
    if (fstat(dirfd(dir), &sst) != 0) {
        const int err = errno;
        YLOG_ERR("failed to stat source path = %s, reason=[(%d)%m]", s, err);
        YLIB_SET_ERR(err == EACCES ? YLIB_ERR_PERMISSION : err == ENOENT ? YLIB_ERR_NOT_EXIST
                                                                          : YLIB_ERR_STAT);
        return -1;
    }
    // O_DIRECTORY and O_NOFOLLOW make the open fail if d is no longer a real folder, so attributes
    // and owner do not land on a link's target.
    ylib::UniqueFd fd(open(d, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) {
        const int err = errno;
        if (err == EACCES)
            YLIB_SET_ERR(YLIB_ERR_PERMISSION);
        else if (err == ENOENT)
            YLIB_SET_ERR(YLIB_ERR_MISSING);
        else {
            YLOG_ERR("failed to open dest path = %s, reason=[(%d)%m]", d, err);
            YLIB_SET_ERR(YLIB_ERR_GENERIC);
        }
        return -1;
    }
    const SourceDos dos = ReadSourceDos(s);
    SetDosAttributes(fd.Get(), d, dos);
    if (tree.opt.blCopyACL)
        CopyAcl(s, d);
    (void)ZELKEACopy(s, d, tree.opt.blMove, tree.opt.blEADirAcrossFat, tree.ts, tree.td,
                     tree.fidx, tree.Media());
    if (tree.td != kFat) {
        uid_t uid;
        gid_t gid;
        if (OwnerFor(tree.opt, sst, uid, gid) && fchown(fd.Get(), uid, gid) != 0)
            YLOG_ERR("failed to fchown destination to uid=%u, gid=%u, errno=%d/%m", uid, gid,
                     errno);
    }
    // Times go last: creating something inside d, as the steps above may do, would set its
    // modification time anew.
    SetTimes(fd.Get(), d, sst, dos);
    return 0;
}

// Returns 0 on success and also on a cancel. An entry's failure gives -1 only under blStopOnError;
// failures of the folder itself always do.
int CopyDir(const Tree &tree, const char *s, const char *dIn, bool top)
{
    // Tried again at each level: when the top folder must be merged into an existing one, a
    // subfolder the target lacks can still move by a single rename.
    if (tree.opt.blMove) {
        const Renamed renamed = MoveByRename(tree, s, dIn);
        if (renamed == Renamed::Done)
            return 0;
        if (renamed == Renamed::Failed)
            return -1;
    }
    // Below the top, a folder that became a link since it was listed is
    // not followed.
    const int sfd = open(s, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | (top ? 0 : O_NOFOLLOW));
    std::unique_ptr<DIR, CopyDirCloser> dir(sfd >= 0 ? fdopendir(sfd) : nullptr);
    if (!dir) {
        // Saved before close, which may change errno. A failed fdopendir leaves sfd open and still
        // owned here.
        const int err = errno;
        if (sfd >= 0)
            close(sfd);
        if (err == EACCES)
            YLIB_SET_ERR(YLIB_ERR_PERMISSION);
        else if (err == ENOENT)
            YLIB_SET_ERR(YLIB_ERR_NOT_EXIST);
        else {
            YLOG_ERR("failed to opendir: source dir name = %s, reason=[(%d)%m]", s, err);
            YLIB_SET_ERR(YLIB_ERR_GENERIC);
        }
        ReportError(tree.opt, s);
        return -1;
    }
    std::string d(dIn);
    if (tree.td == kFat) {
        char clean[ZELK_COPY_NAME_MAX];
        if (ZELKStrReplaceFatReservedChar(dIn, clean, sizeof clean) != 0) {
            YLOG_ERR("failed to replace FAT filename=[%s], reason=[0x%04X]", dIn,
                     YLIBCErrorGetCode());
            YLIB_SET_ERR(YLIB_ERR_GENERIC);
            return -1;
        }
        // Entry paths are built from d, so they follow the cleaned name.
        d = clean;
    }
    struct stat sst {};
    if (fstat(dirfd(dir.get()), &sst) != 0) {
        YLIB_SET_ERR(YLIB_ERR_STAT);
        ReportError(tree.opt, s);
        return -1;
    }
    bool existed = false;
    if (mkdir(d.c_str(), sst.st_mode & 07777) != 0) {
        const int err = errno;
        if (err != EEXIST) {
            if (MkdirCode(err) == YLIB_ERR_GENERIC)
                YLOG_ERR("failed to mkdir path = %s, reason=[(%d)/%m]", d.c_str(), err);
            YLIB_SET_ERR(MkdirCode(err));
            ReportError(tree.opt, d.c_str());
            return -1;
        }
        // Despite its name, true only when the folder was there and blOverwrite is off. A move
        // then keeps the source folder.
        existed = !tree.opt.blOverwrite;
        struct stat dst {};
        // lstat, so a link at this name is refused even when it leads to a folder.
        if (lstat(d.c_str(), &dst) != 0) {
            const int serr = errno;
            YLOG_ERR("failed to stat destination path = %s, reason=[(%d)%m]", d.c_str(), serr);
            YLIB_SET_ERR(serr == ENOENT   ? YLIB_ERR_MISSING
                         : serr == EACCES ? YLIB_ERR_PERMISSION
                                          : YLIB_ERR_STAT);
            ReportError(tree.opt, d.c_str());
            return -1;
        }
        if (!S_ISDIR(dst.st_mode)) {
            YLIB_SET_ERR(YLIB_ERR_NOT_DIR_ENTRY);
            ReportError(tree.opt, d.c_str());
            return -1;
        }
    }
    while (const dirent *entry = readdir(dir.get())) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
            EAIsHiddenDirName(name) == 1 || std::strncmp(name, "._", 2) == 0)
            continue;
        // A cancel leaves this folder at once: no FinishDir, no removal of the source, and what
        // was copied so far stays.
        if (tree.opt.pfnCancel != nullptr && tree.opt.pfnCancel() != 0)
            return 0;
        if (CopyEntry(tree, dir.get(), entry, s, d) != 0)
            return -1;
    }
    if (FinishDir(tree, dir.get(), s, d.c_str()) != 0)
        return -1;
    dir.reset();
    // remove deletes a folder only when it is empty. Entries that were passed over or failed
    // therefore stay in the source; the refusal is logged and the result is still 0.
    if (tree.opt.blMove && (!existed || tree.opt.blOverwrite) && remove(s) != 0 &&
        errno != ENOENT && errno != EBUSY)
        YLOG_ERR("failed to remove(%s), reason=[(%d)%m]", s, errno);
    return 0;
}

} // namespace

extern "C" int ZELKFileICopyDirectory(const char *szSrc, const char *szDst,
                                      const ZELKCOPYOPT *pOpt, int srcType, int dstType,
                                      int blFileIndex)
{
    if (szSrc == nullptr || szDst == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A folder copied into itself would copy its own copy without end:
    // refused before anything is made.
    char realSrc[4096];
    std::string target;
    if (realpath(szSrc, realSrc) != nullptr && RealTarget(szDst, target)) {
        const std::string src(realSrc);
        // The added slash keeps siblings apart: with source "/v/a", target "/v/a/x" is refused but
        // "/v/ab" is not. "/" needs its own test, since "//" would match no resolved path.
        if (target == src || target.compare(0, src.size() + 1, src + "/") == 0 || src == "/") {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
    }
    const ZELKCOPYOPT opt = OptionsOf(pOpt);
    const Tree tree{opt, srcType, dstType, blFileIndex};
    return CopyDir(tree, szSrc, szDst, true);
}
