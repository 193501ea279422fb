/*
 * Answers what a copy must know beforehand (volume type, owner, resolved target) and carries the
 * source's metadata onto the result. ReadSourceDos takes one snapshot, which SetDosAttributes and
 * SetTimes then apply; when it is not known, the attributes and creation time are left alone.
 * VolumeType leaves its failure in the library's error code, and ReportError passes on whatever
 * code stands at that moment, so it must run before another call replaces it.
 */
#include "shares/internal/file_copy.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "shares/internal/ea_side.h"
#include "ylib_error.h"
#include "ylib_fs.h"
#include "ylib_proc.h"
#include "zelk_ea.h"

namespace zelk::copy {

int VolumeType(const char *path)
{
    const int type = ZELKGetFSType(path, 0);
    if (type >= 0)
        return type;
    // Saved first, since logging may change errno; an errno outside the cases below leaves the
    // error code as it was.
    const int err = errno;
    YLOG_ERR("failed to statfs %s, reason=[(%d)%m]", path, err);
    if (err == EIO || err == ENOENT || err == ENOTDIR)
        YLIB_SET_ERR(YLIB_ERR_MISSING);
    else if (err == EACCES)
        YLIB_SET_ERR(YLIB_ERR_PERMISSION);
    return -1;
}

void ReportError(const ZELKCOPYOPT &opt, const char *path)
{
    if (opt.pfnError != nullptr)
        opt.pfnError(path, YLIBCErrorGetCode());
}

bool OwnerFor(const ZELKCOPYOPT &opt, const struct stat &src, uid_t &uid, gid_t &gid)
{
    if (opt.blKeepOwner) {
        uid = src.st_uid;
        gid = src.st_gid;
        return true;
    }
    if (geteuid() != 0)
        return false;
    // Zero means unset, so these fields cannot ask for root as owner.
    uid = opt.uid != 0 ? opt.uid : ZELK_COPY_DEFAULT_UID;
    gid = opt.gid != 0 ? opt.gid : ZELK_COPY_DEFAULT_GID;
    return true;
}

SourceDos ReadSourceDos(const char *src)
{
    zelk::ea::DosStatus dos{};
    if (!zelk::ea::DosStatusGet(src, dos))
        return SourceDos{}; // a kernel without the attributes: nothing to carry
    return SourceDos{true, dos.attributes, dos.createTime};
}

void SetDosAttributes(int fd, const char *dst, const SourceDos &dos)
{
    using namespace zelk::ea;
    if (!dos.known)
        return;
    const struct {
        uint32_t bit;
        int command;
        const char *name;
    } attributes[] = {{kDosArchive, kFcntlSetArchive, "F_SETSMB_ARCHIVE"},
                      {kDosHidden, kFcntlSetHidden, "F_SETSMB_HIDDEN"},
                      {kDosSystem, kFcntlSetSystem, "F_SETSMB_SYSTEM"}};
    // Attributes 6 (2 + 4) issue commands 16 and 17; the read-only bit has no row and is not
    // carried over.
    for (const auto &a : attributes)
        if ((dos.attributes & a.bit) != 0 && fcntl(fd, a.command, 1) != 0)
            YLOG_DEBUG("%s(%s): (errno:%d %m)", a.name, dst, errno);
}

void SetTimes(int fd, const char *dst, const struct stat &st, const SourceDos &dos)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(fd, times) != 0)
        YLOG_ERR("utime(%s) (errno:%d %m)", dst, errno);
    // This call also takes a modification time, so the source's is passed again, in whole seconds.
    if (dos.known && zelk::ea::CreateTimeKnown(dos.createTime) &&
        !zelk::ea::CreateTimeSet(dst, dos.createTime, st.st_mtim.tv_sec))
        YLOG_ERR("ZELKUtime(%s): (errno:%d %m)", dst, errno);
}

void CopyAcl(const char *src, const char *dst)
{
    // Paths as separate arguments: no shell ever sees them.
    const int status = YLIBCProcExec(ZELK_EA_ACL_TOOL, "-copy", src, dst, nullptr);
    if (status < 0 || status == 255)
        YLOG_ERR("Failed to copy ACL from [%s] to [%s]", src, dst);
}

bool RealTarget(const char *path, std::string &out)
{
    const char *slash = std::strrchr(path, '/');
    // Only the folder is resolved, so the last component may be missing or a link: "x" gives ".",
    // "/x" gives "/", "/a/b" gives "/a".
    const std::string folder = slash == nullptr ? "." : slash == path ? "/" : std::string(path, slash);
    char real[PATH_MAX];
    if (realpath(folder.c_str(), real) == nullptr)
        return false;
    out = real;
    // The root already ends in a slash; "/x" must not become "//x".
    if (out != "/")
        out += "/";
    out += slash == nullptr ? path : slash + 1;
    return true;
}

} // namespace zelk::copy
