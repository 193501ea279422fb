/*
 * Asks the kernel to clear the archive bit of a directory through the descriptor of an opened
 * directory stream. Once the directory is open, the result is 0 whatever the command answers.
 */
#include "zelk_backup.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>

#include "core/internal/log.h"

namespace {

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

} // namespace

extern "C" int ZELKBackupCleanDirArchiveBit(const char *szDir)
{
    if (szDir == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The stream is closed on every return from here on.
    std::unique_ptr<DIR, DirCloser> dir(opendir(szDir));
    if (!dir) {
        YLOG_ERR("opendir() failed!! szDir=[%s], errno=[%d/%m]", szDir, errno);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    // This descriptor belongs to the stream and must not be closed on its own.
    const int fd = dirfd(dir.get());
    if (fd < 0) {
        YLOG_ERR("Fail to get the file descriptor associated with the directory stream (%s), "
                 "errno=[%d/%m]",
                 szDir, errno);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    (void)fcntl(fd, ZELK_FCNTL_CLEAR_ARCHIVE);
    return 0;
}
