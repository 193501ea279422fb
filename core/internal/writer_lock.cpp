/*
 * Holds an exclusive flock on a lock file derived from a name, for as long as fd_ keeps the
 * descriptor.
 */
#include "core/internal/writer_lock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "core/internal/flock_wait.h"
#include "core/internal/lock_table.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "ylib_lock.h"

namespace ylib::lock {

std::string WriterLock::PathOf(std::string_view name)
{
    return std::string(YLIB_LOCK_PATH_PREFIX) + "writer_" + std::string(name);
}

bool WriterLock::Take(std::string_view name, int timeoutSeconds)
{
    // One object holds at most one lock: the old one is gone even when the new take fails.
    Release();
    if (YLIBCFileLockCheckDir() != 0)
        return false;
    const std::string path = PathOf(name);
    if (!EnsureLockFile(path.c_str())) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return false;
    }
    // O_NONBLOCK keeps the open from hanging on a FIFO at this path. The checks below look at the
    // descriptor, so swapping the path afterwards changes nothing.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !PrivateRegularFile(st) ||
        (st.st_mode & 077) != 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return false;
    }
    WaitBudget budget{std::chrono::seconds(timeoutSeconds < 0 ? 0 : timeoutSeconds)};
    if (FlockWithin(fd.Get(), LOCK_EX, budget) != 0) {
        // Saved so that the caller sees the errno of the failed wait.
        const int err = errno;
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        errno = err;
        return false;
    }
    fd_ = std::move(fd);
    return true;
}

bool WriterLock::Release()
{
    const bool ok = !fd_.Valid() || flock(fd_.Get(), LOCK_UN) == 0;
    fd_.Reset();
    return ok;
}

}  // namespace ylib::lock
