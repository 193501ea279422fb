#include "ylib_proc.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

extern "C" int YLIBCProcWritePid(const char *szPidFile)
{
    if (!szPidFile)
        return -1;
    int fd = open(szPidFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    char text[32];
    int n = snprintf(text, sizeof text, "%u\n", static_cast<unsigned>(getpid()));
    bool ok = write(fd, text, static_cast<std::size_t>(n)) == n;
    if (close(fd) != 0)
        ok = false;
    return ok ? 0 : -1;
}
