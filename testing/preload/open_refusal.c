/* Refused opens (open_refusal.h). Only absolute paths under /dev/ are
 * looked at: every other open of every program stays as cheap as before, and
 * the control file itself (under /run) never comes back here. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "disk_control.h"
#include "open_refusal.h"
#include "standin.h"

enum { REFUSALS_BYTES = 16384 };

int standin_open_refused(const char *path)
{
    if (path == NULL || strncmp(path, "/dev/", 5) != 0)
        return 0;
    int fd = open(ZELK_STANDIN_OPEN_REFUSALS, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[REFUSALS_BYTES];
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    text[got > 0 ? got : 0] = '\0';
    for (char *line = text, *next; *line != '\0'; line = next) {
        next = strchr(line, '\n');
        if (next != NULL)
            *next++ = '\0';
        else
            next = line + strlen(line);
        char *blank = strchr(line, ' ');
        if (blank == NULL || strcmp(blank + 1, path) != 0)
            continue;
        const int error = atoi(line);
        if (error <= 0)
            continue;
        standin_trace("open", path, 0, "refused", -1, error);
        errno = error;
        return 1;
    }
    return 0;
}
