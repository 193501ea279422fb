#include <fcntl.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/shared_folder.h"
#include "ylib_error.h"

extern "C" int YLIBCErrorLogReset(const char *szPath)
{
    if (szPath == nullptr) {
        return 0;
    }
    // A missing log is created 0644, as the log writer creates it; a link
    // planted at the log's path is never followed (nothing it points to is
    // emptied), nor is a FIFO waited on. In a folder others can write,
    // another user's file is not emptied either: a file of ours takes its
    // place.
    ylib::UniqueFd fd(
        ylib::InSharedFolder(szPath)
            ? ylib::shared::OpenOwnForWrite(szPath, O_WRONLY | O_TRUNC, 0644)
            : ylib::UniqueFd(open(szPath,
                                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                  0644)));
    if (!fd.Valid()) {
        return 0;
    }
    const bool synced = fsync(fd.Get()) == 0;
    return fd.Close() && synced ? 0 : -1;
}
