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
#include "rules_copy.h"
#include "standin.h"

enum { REFUSALS_BYTES = 16384 };

/* The errno of the first rule that refuses the path, or 0. The text is
 * left as it is. */
static int refusal_of(const char *rules, const char *path)
{
    const size_t length = strlen(path);
    for (const char *line = rules; *line != '\0';) {
        const char *end = strchr(line, '\n');
        const char *next = end != NULL ? end + 1 : line + strlen(line);
        const char *line_end = end != NULL ? end : next;
        const char *blank = memchr(line, ' ', (size_t)(line_end - line));
        if (blank != NULL && (size_t)(line_end - blank - 1) == length &&
            memcmp(blank + 1, path, length) == 0) {
            const int error = atoi(line);
            if (error > 0)
                return error;
        }
        line = next;
    }
    return 0;
}

int standin_open_refused(const char *path)
{
    if (path == NULL || strncmp(path, "/dev/", 5) != 0)
        return 0;
    int error;
    const char *held = standin_rules_hold(STANDIN_RULES_REFUSALS);
    if (held != NULL) {
        error = refusal_of(held, path);
        standin_rules_release();
    } else {
        /* No copy: the file is read now, into this call's own text. */
        char mine[REFUSALS_BYTES];
        if (standin_read_control(ZELK_STANDIN_OPEN_REFUSALS, mine, sizeof mine) < 0)
            return 0;
        error = refusal_of(mine, path);
    }
    if (error == 0)
        return 0;
    standin_trace("open", path, 0, "refused", -1, error);
    errno = error;
    return 1;
}
