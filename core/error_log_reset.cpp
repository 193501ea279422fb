#include <fcntl.h>
#include <unistd.h>

#include "ylib_error.h"

extern "C" int YLIBCErrorLogReset(const char *szPath)
{
    if (szPath == nullptr) {
        return 0;
    }
    // A missing log is created 0644, as the log writer creates it; a link
    // planted at the log's path is never followed (nothing it points to is
    // emptied), nor is a FIFO waited on.
    const int fd = open(szPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        0644);
    if (fd < 0) {
        return 0;
    }
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced ? 0 : -1;
}
