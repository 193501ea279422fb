/*
 * Formats one call as a text line and appends it to the trace file, dropping the line when the
 * file cannot be opened.
 */
#define _GNU_SOURCE
#include "side_trace.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "control.h"

void standin_side_trace(const char *call, const char *device, const char *detail, long result,
                        int error)
{
    char line[1024];
    int n = snprintf(line, sizeof line, "%s %s 0x0 %s = %ld", call, device, detail, result);
    if (n > 0 && (size_t)n < sizeof line && result == -1)
        n += snprintf(line + n, sizeof line - (size_t)n, " errno=%d", error);
    /* snprintf returns the length it wanted, not what fitted: an overlong line is cut to 1022
       bytes, leaving room for the newline. */
    if (n < 0 || (size_t)n >= sizeof line - 1)
        n = (int)sizeof line - 2;
    line[n++] = '\n';
    int fd = open(ZELK_STANDIN_TRACE, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    (void)!write(fd, line, (size_t)n); /* one write: lines of processes never mix */
    close(fd);
}
