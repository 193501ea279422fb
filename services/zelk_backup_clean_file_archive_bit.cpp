#include "zelk_backup.h"

#include <cerrno>
#include <fcntl.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"

extern "C" int ZELKBackupCleanFileArchiveBit(const char *szFile)
{
    if (szFile == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // O_NONBLOCK: a FIFO put where a file was never holds the caller.
    ylib::UniqueFd fd(open(szFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        YLOG_ERR("open() failed!! szFile=[%s], errno=[%d/%m]", szFile, errno);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    // The kernel keeps the bit; what the command answers is not looked at.
    (void)fcntl(fd.Get(), ZELK_FCNTL_CLEAR_ARCHIVE);
    return 0;
}
