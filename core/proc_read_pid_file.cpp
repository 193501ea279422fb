/*
 * Reads a pid from the start of a file: -1 when the file can't be read, 0 when it holds no usable
 * number.
 */
#include "ylib_proc.h"

#include <cctype>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

extern "C" int YLIBCProcReadPidFile(const char *szPidFile)
{
    if (!szPidFile)
        return -1;
    int fd = open(szPidFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buf[32];
    // One byte is kept for the terminator, so at most 31 are read.
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n < 0)
        return -1;
    buf[n] = '\0';
    // Leading blanks, then an unsigned decimal; anything else holds no pid.
    const char *p = buf;
    while (*p == ' ' || *p == '\t' || *p == '\n')
        ++p;
    long long pid = 0;
    bool any = false;
    for (; isdigit(static_cast<unsigned char>(*p)); ++p) {
        any = true;
        pid = pid * 10 + (*p - '0');
        // Checked after each digit, so pid is refused long before it could overflow.
        if (pid > INT_MAX)
            return 0;
    }
    return any ? static_cast<int>(pid) : 0;
}
