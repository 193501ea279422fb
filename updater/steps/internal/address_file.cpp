#include "updater/steps/internal/address_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/flock_wait.h"
#include "core/internal/shared_folder.h"
#include "updater/steps/internal/step_log.h"
#include "ylib_error.h"
#include "zelk_autoblock.h"

namespace updt::steps {

namespace {

// The auto-block list's own open waits as long as its 30 tries a second
// apart took; the same patience here, spent only on a file already known to
// be ours.
constexpr std::chrono::seconds kLockBound{29};

bool LockWithRetries(int fd, int lockOp)
{
    return ylib::lock::FlockFor(fd, lockOp, kLockBound) == 0;
}

}  // namespace

MapResult ReadAddressFile(const char *path, int lockOp, int &fd, std::string &bytes, FileLock lock)
{
    fd = -1;
    // The file can lie in /tmp: a link, a FIFO or a file that another user
    // owns or may write counts as missing, and it is judged on its own
    // descriptor before the lock, so another user's flock on a file of
    // theirs holds nobody up.
    ylib::UniqueFd opened = ylib::shared::OpenOwn(path, O_RDONLY);
    if (!opened.Valid()) {
        if (errno == ENOENT) {
            STEP_LOG("file does not exists [%s], errno=[%d/%m]", path, errno);
            return MapResult::kMissing;
        }
        STEP_LOG("Fail to open [%s], errno=[%d/%m]", path, errno);
        YLIBCErrorSet(YLIB_ERR_OPEN, "updater_lib", __LINE__);
        return MapResult::kFailed;
    }
    if (lock == FileLock::kIfFree)
        flock(opened.Get(), lockOp | LOCK_NB);
    else if (!LockWithRetries(opened.Get(), lockOp)) {
        STEP_LOG("Open and lock [%s] failed exceeds try count for %d(%m)", path, errno);
        YLIBCErrorSet(YLIB_ERR_LOCK_TIMEOUT, "updater_lib", __LINE__);
        return MapResult::kFailed;
    }
    struct stat st {};
    if (fstat(opened.Get(), &st) != 0) {
        YLIBCErrorSet(YLIB_ERR_STAT, "updater_lib", __LINE__);
        AutoBlockIFileClose(opened.Release());
        return MapResult::kFailed;
    }
    bytes.clear();
    if (st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        void *map = mmap(nullptr, size, PROT_READ, MAP_SHARED, opened.Get(), 0);
        if (map == MAP_FAILED) {
            STEP_LOG("mmap() failed!! errno=[%d/%m]", errno);
            YLIBCErrorSet(0x3D00, "updater_lib", __LINE__);
            AutoBlockIFileClose(opened.Release());
            return MapResult::kFailed;
        }
        bytes.assign(static_cast<const char *>(map), size);
        munmap(map, size);
    }
    fd = opened.Release();
    return MapResult::kRead;
}

}  // namespace updt::steps
