/*
 * Flushes written data to disk through a short-lived read-only descriptor, either for one path or
 * for its whole file system. An open that fails is reported the same way as a failed sync.
 */
#include "updater/internal/disk_sync.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"

namespace updt {

bool SyncPath(const char *szOp, const std::string &path)
{
    // O_NOFOLLOW makes the open fail when the last component is a symbolic link, so a link is
    // reported rather than its target synced.
    ylib::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid() || ::fsync(fd.Get()) != 0) {
        syslog(LOG_ERR, "%s: fail to sync [%s]: (%d) %s.", szOp, path.c_str(), errno,
               strerror(errno));
        return false;
    }
    return true;
}

bool SyncFileSystemOf(const char *szOp, const std::string &path)
{
    ylib::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid() || ::syncfs(fd.Get()) != 0) {
        syslog(LOG_ERR, "%s: fail to sync the file system of [%s]: (%d) %s.", szOp, path.c_str(),
               errno, strerror(errno));
        return false;
    }
    return true;
}

} // namespace updt
