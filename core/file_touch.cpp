#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "ylib_file.h"

namespace {

// In a folder others can write, a file counts only when it is ours; one of
// another user's, a link or a FIFO there is replaced by an empty file of
// ours, so that whoever checks for the mark believes only ours.
bool TouchShared(const char *szPath)
{
    if (ylib::shared::OpenOwn(szPath, O_RDONLY).Valid())
        return true;
    return ylib::shared::OpenOwnForWrite(szPath, O_WRONLY, 0644).Valid();
}

}  // namespace

extern "C" int YLIBCFileTouch(const char *szPath)
{
    if (szPath == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ylib::InSharedFolder(szPath)) {
        if (TouchShared(szPath))
            return 0;
        YLOG_ERR("file exist: %s, errno=%m", szPath);
        return -1;
    }
    struct stat st;
    if (stat(szPath, &st) == 0 && S_ISREG(st.st_mode))
        return 0;
    // Never through a planted link; an existing file is not emptied.
    const int fd = open(szPath, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0 || close(fd) != 0) {
        YLOG_ERR("file exist: %s, errno=%m", szPath);
        return -1;
    }
    return 0;
}
