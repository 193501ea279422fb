/*
 * Copies or moves one regular file. Run finds the source's volume type and, for a move, tries a
 * rename first; when that would cross filesystems it falls through to Data. Data opens the source,
 * lets OpenDestination settle the target, passes the bytes to ZELKFileCopyFd and ends in Finish
 * for owner, attributes and times. The target name in d_ can change on the way, so later steps
 * must use d_ and not the caller's string. ZELKFileICopy turns the Outcome into 0 or -1 and
 * removes the source after a move made by copying.
 */
#include "zelk_file_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "shares/internal/ea_follow.h"
#include "shares/internal/ea_side.h"
#include "shares/internal/file_copy.h"
#include "zelk_ea.h"

namespace {

using namespace zelk::copy;

// ZELKFileICopy returns -1 for Failed alone; Skipped and Cancelled also end as 0 but keep the
// source of a move. CopyInstead passes from Move to Run and goes no further.
enum class Outcome { Done, Skipped, Cancelled, Failed, CopyInstead };

// YLIB_ERR_GENERIC doubles as the mark of an unmapped errno: Move logs just those. OpenDstCode is
// used the same way.
int RenameCode(int err)
{
    switch (err) {
    case EISDIR:
        return ZELK_COPY_ERR_IS_DIR;
    case EPERM:
    case EACCES:
    case EROFS:
        return YLIB_ERR_PERMISSION;
    case ENOENT:
        return YLIB_ERR_NOT_EXIST;
    case ENAMETOOLONG:
        return ZELK_COPY_ERR_NAME_LONG;
    default:
        return YLIB_ERR_GENERIC;
    }
}

// EROFS gets its own code here, while RenameCode counts it as a permission error.
int OpenDstCode(int err)
{
    switch (err) {
    case EPERM:
    case EACCES:
        return YLIB_ERR_PERMISSION;
    case EISDIR:
        return ZELK_COPY_ERR_IS_DIR;
    case EROFS:
        return YLIB_ERR_READ_ONLY_FS;
    case ENAMETOOLONG:
        return ZELK_COPY_ERR_NAME_LONG;
    default:
        return YLIB_ERR_GENERIC;
    }
}

// Inode numbers are unique only within one device, so both fields must match.
bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Holds s_ and opt_ by pointer and reference, so both must outlive the object; d_ is its own copy
// because Data and OpenDestination may replace it.
class Copy {
public:
    Copy(const char *s, const char *d, const ZELKCOPYOPT &opt, int td, bool fidx)
        : s_(s), d_(d), opt_(opt), td_(td), fidx_(fidx)
    {
    }

    Outcome Run();

private:
    Outcome Move();
    Outcome Data();
    Outcome OpenDestination(const struct stat &sst, ylib::UniqueFd &out);
    void Finish(int fd, const struct stat &sst);
    bool Media() const { return opt_.blNoMediaIndex != 1; }

    const char *s_;
    std::string d_;
    const ZELKCOPYOPT &opt_;
    int ts_ = -1;
    // -1 means not known yet; Data looks it up, Move passes it on as it is.
    int td_;
    bool fidx_;
};

Outcome Copy::Run()
{
    ts_ = VolumeType(s_);
    if (ts_ < 0)
        return Outcome::Failed;
    if (opt_.blMove) {
        const Outcome moved = Move();
        if (moved != Outcome::CopyInstead)
            return moved;
    }
    return Data();
}

Outcome Copy::Move()
{
    struct stat st {};
    // lstat makes a dangling link count as taken too; rename would replace it without a word.
    if (!opt_.blOverwrite && lstat(d_.c_str(), &st) == 0)
        return Outcome::Skipped;
    if (std::rename(s_, d_.c_str()) != 0) {
        const int err = errno;
        if (err == EXDEV)
            return Outcome::CopyInstead;
        if (RenameCode(err) == YLIB_ERR_GENERIC)
            YLOG_ERR("rename [%s] to [%s] fail (%d)%m", s_, d_.c_str(), err);
        YLIB_SET_ERR(RenameCode(err));
        return Outcome::Failed;
    }
    if (stat(d_.c_str(), &st) != 0) {
        YLOG_ERR("failed to get size of [%s], reason=[(%d)%m]", d_.c_str(), errno);
        return Outcome::Failed;
    }
    // A rename succeeds only within one filesystem, so ts_ describes the destination as well,
    // while td_ may still be -1.
    if (ts_ != kFat && !opt_.blKeepOwner && geteuid() == 0) {
        uid_t uid;
        gid_t gid;
        if (OwnerFor(opt_, st, uid, gid) && chown(d_.c_str(), uid, gid) != 0)
            YLOG_ERR("failed to chown destination to uid=%u, gid=%u, errno=%d/%m", uid, gid, errno);
    }
    // A rename has no running total: the full size is reported once, with 0 as the second value.
    if (opt_.pfnProgress != nullptr)
        opt_.pfnProgress(static_cast<uint64_t>(st.st_size), 0);
    (void)ZELKEACopy(s_, d_.c_str(), 1, opt_.blEADirAcrossFat, ts_, td_, fidx_, Media());
    return Outcome::Done;
}

Outcome Copy::OpenDestination(const struct stat &sst, ylib::UniqueFd &out)
{
    // A name that is the source itself (the same file by another link) is
    // found before anything could truncate it.
    struct stat dst {};
    if (stat(d_.c_str(), &dst) == 0 && SameFile(sst, dst))
        return Outcome::Skipped;
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                      (opt_.blOverwrite ? O_TRUNC : O_EXCL);
    // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits.
    const mode_t mode = sst.st_mode & 07777;
    out.Reset(open(d_.c_str(), flags, mode));
    if (!out.Valid() && errno == EEXIST) {
        if (opt_.pfnNewName == nullptr)
            return Outcome::Skipped;
        char other[ZELK_COPY_NAME_MAX];
        if (opt_.pfnNewName(d_.c_str(), other, sizeof other) != 0) {
            YLIB_SET_ERR(YLIB_ERR_NOT_FOLDER);
            return Outcome::Failed;
        }
        other[sizeof other - 1] = '\0';
        d_ = other;
        // One retry with the same flags: O_EXCL still holds, so a new name taken in the meantime
        // fails and is not overwritten.
        out.Reset(open(d_.c_str(), flags, mode));
        if (!out.Valid() && errno == EEXIST) {
            YLIB_SET_ERR(YLIB_ERR_NOT_FOLDER);
            return Outcome::Failed;
        }
    }
    if (!out.Valid()) {
        const int err = errno;
        if (OpenDstCode(err) == YLIB_ERR_GENERIC)
            YLOG_ERR("open dst: [%s] is not a regular file [(%d)%m]", d_.c_str(), err);
        YLIB_SET_ERR(OpenDstCode(err));
        return Outcome::Failed;
    }
    // Opened without waiting: a FIFO or device at the name is no file.
    if (fstat(out.Get(), &dst) != 0 || !S_ISREG(dst.st_mode)) {
        YLOG_ERR("open dst: [%s] is not a regular file [(%d)%m]", d_.c_str(), errno);
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return Outcome::Failed;
    }
    if (SameFile(sst, dst)) {
        return Outcome::Skipped;
    }
    // O_NONBLOCK was needed for the open alone.
    const int fl = fcntl(out.Get(), F_GETFL);
    if (fl >= 0)
        (void)fcntl(out.Get(), F_SETFL, fl & ~O_NONBLOCK);
    return Outcome::Done;
}

Outcome Copy::Data()
{
    if (td_ == -1) {
        td_ = zelk::ea::FolderTypeOf(d_.c_str());
        if (td_ < 0) {
            // For a target not made yet the parent decides: "/vol/a.txt" asks "/vol", and "/a.txt"
            // leaves an empty string, which becomes "/".
            const std::string folder = d_.substr(0, d_.rfind('/'));
            td_ = VolumeType(folder.empty() ? "/" : folder.c_str());
            if (td_ < 0)
                return Outcome::Failed;
        }
    }
    const bool fat = td_ == kFat;
    if (fat) {
        char clean[ZELK_COPY_NAME_MAX];
        if (ZELKStrReplaceFatReservedChar(d_.c_str(), clean, sizeof clean) != 0) {
            YLOG_ERR("failed to replace FAT filename = %s, reason=[0x%04X]", d_.c_str(),
                     YLIBCErrorGetCode());
            YLIB_SET_ERR(YLIB_ERR_GENERIC);
            return Outcome::Failed;
        }
        // Replaced before the open, so that the open, discard and Finish all work on the same
        // name.
        d_ = clean;
    }
    struct stat sst {};
    // A link or FIFO as source fails here. sst comes from the opened descriptor, so size, mode and
    // owner belong to the file that is read.
    ylib::UniqueFd in(ZELKFileIOpenRegular(s_, O_RDONLY, 0, &sst));
    if (!in.Valid()) {
        const int err = errno;
        if (err == EACCES) {
            YLIB_SET_ERR(YLIB_ERR_PERMISSION);
        } else {
            YLOG_ERR("failed to check [%s] [(%d)%m]", s_, err);
            YLIB_SET_ERR(YLIB_ERR_GENERIC);
        }
        return Outcome::Failed;
    }
    // Refused before the destination is made: nothing is left behind.
    if (fat && sst.st_size > ZELK_COPY_FAT_MAX) {
        YLIB_SET_ERR(ZELK_COPY_ERR_TOO_LARGE);
        return Outcome::Failed;
    }
    ylib::UniqueFd out;
    const Outcome opened = OpenDestination(sst, out);
    if (opened != Outcome::Done)
        return opened;
    // For failures after the open: closes the descriptor and removes the partial file. d_ must
    // still be the name that was opened.
    auto discard = [&] {
        out.Reset();
        if (unlink(d_.c_str()) != 0 && errno != ENOENT)
            YLOG_ERR("remove dst: [%s] error(%d)%m", d_.c_str(), errno);
    };
    // Smaller files skip this check and meet a full disk, if at all, as ENOSPC while writing.
    if (sst.st_size > ZELK_COPY_CHECK_ROOM) {
        struct statvfs vfs {};
        if (fstatvfs(out.Get(), &vfs) != 0) {
            YLOG_ERR("fstatfs failed. errno=%d/%m", errno);
            YLIB_SET_ERR(YLIB_ERR_GENERIC);
            discard();
            return Outcome::Failed;
        }
        // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 give 4096000 bytes. The
        // cast comes before the product so that narrower fields cannot overflow.
        if (static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize <
            static_cast<unsigned long long>(sst.st_size)) {
            YLIB_SET_ERR(YLIB_ERR_NO_SPACE);
            discard();
            return Outcome::Failed;
        }
    }
    if (ZELKFileCopyFd(in.Get(), out.Get(), sst.st_size, opt_.pfnProgress, opt_.pfnCancel) != 0) {
        // ZELKFileCopyFd returns -1 for a cancel and for an error alike, so pfnCancel is asked
        // again. It must keep answering nonzero, or the cancel is taken for a failure.
        const bool cancelled = opt_.pfnCancel != nullptr && opt_.pfnCancel() != 0;
        discard();
        return cancelled ? Outcome::Cancelled : Outcome::Failed;
    }
    Finish(out.Get(), sst);
    return Outcome::Done;
}

// Runs after the last write, since a later write would change the modification time set here.
// Problems in these steps do not undo the copy: Data returns Done regardless.
void Copy::Finish(int fd, const struct stat &sst)
{
    const char *d = d_.c_str();
    if (td_ != kFat) {
        uid_t uid;
        gid_t gid;
        if (OwnerFor(opt_, sst, uid, gid) && fchown(fd, uid, gid) != 0)
            YLOG_ERR("failed to fchown destination to uid=%u, gid=%u, errno=%d/%m", uid, gid,
                     errno);
    }
    const SourceDos dos = ReadSourceDos(s_);
    SetDosAttributes(fd, d, dos);
    SetTimes(fd, d, sst, dos);
    if (opt_.blCopyACL)
        CopyAcl(s_, d);
    (void)ZELKEACopy(s_, d, opt_.blMove, opt_.blEADirAcrossFat, ts_, td_, fidx_, Media());
}

} // namespace

extern "C" int ZELKFileICopy(const char *szSrc, const char *szDst, const ZELKCOPYOPT *pOpt,
                             int dstType, int blFileIndex)
{
    if (szSrc == nullptr || szDst == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const ZELKCOPYOPT opt = OptionsOf(pOpt);
    Copy copy(szSrc, szDst, opt, dstType, blFileIndex != 0);
    const Outcome outcome = copy.Run();
    if (outcome == Outcome::Failed) {
        ReportError(opt, szSrc);
        return -1;
    }
    // After a rename the source name is normally gone and PathExists ends the test; after a copy
    // the source is still there and is unlinked. A failed unlink is logged, but the result stays
    // 0.
    if (outcome == Outcome::Done && opt.blMove && zelk::ea::PathExists(szSrc) &&
        unlink(szSrc) != 0 && errno != ENOENT)
        YLOG_ERR("failed to remove(%s), reason=[(%d)%m]", szSrc, errno);
    return 0;
}
