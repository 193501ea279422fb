#include "updater/steps/internal/address_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/steps/internal/step_log.h"
#include "ylib_error.h"
#include "zelk_autoblock.h"

namespace updt::steps {

MapResult ReadAddressFile(const char *path, int lockOp, int &fd, std::string &bytes)
{
    fd = -1;
    struct stat st {};
    if (lstat(path, &st) != 0) {
        if (errno == ENOENT) {
            STEP_LOG("file does not exists [%s], errno=[%d/%m]", path, errno);
            return MapResult::kMissing;
        }
        STEP_LOG("Can't not stat file [%s], errno=[%d/%m]", path, errno);
        YLIBCErrorSet(YLIB_ERR_STAT, "updater_lib", __LINE__);
        return MapResult::kFailed;
    }
    // No link is followed and no FIFO waited on (the open would retry them
    // for half a minute); what was opened is judged on its own descriptor.
    if (!S_ISREG(st.st_mode))
        return MapResult::kMissing;
    const int opened = AutoBlockIFileOpen(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, lockOp);
    if (opened < 0) {
        STEP_LOG("Fail to open [%s], errno=[%d/%m]", path, errno);
        return YLIBCErrorGetCode() == YLIB_ERR_NOT_EXIST ? MapResult::kMissing
                                                         : MapResult::kFailed;
    }
    if (fstat(opened, &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_uid != 0 && st.st_uid != geteuid()) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        AutoBlockIFileClose(opened);
        return MapResult::kMissing;
    }
    bytes.clear();
    if (st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        void *map = mmap(nullptr, size, PROT_READ, MAP_SHARED, opened, 0);
        if (map == MAP_FAILED) {
            STEP_LOG("mmap() failed!! errno=[%d/%m]", errno);
            YLIBCErrorSet(0x3D00, "updater_lib", __LINE__);
            AutoBlockIFileClose(opened);
            return MapResult::kFailed;
        }
        bytes.assign(static_cast<const char *>(map), size);
        munmap(map, size);
    }
    fd = opened;
    return MapResult::kRead;
}

}  // namespace updt::steps
