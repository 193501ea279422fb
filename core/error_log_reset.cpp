#include <fcntl.h>
#include <unistd.h>

#include "ylib_error.h"

extern "C" int YLIBCErrorLogReset(const char *szPath)
{
    if (szPath == nullptr) {
        return 0;
    }
    // A missing log is created 0644, as the log writer creates it.
    const int fd = open(szPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return 0;
    }
    fsync(fd);
    return close(fd) == 0 ? 0 : -1;
}
