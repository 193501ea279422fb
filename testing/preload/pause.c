/* Pauses that a test does not want to wait for: while the control folder
 * holds "no_pause", sleep() returns at once and the trace shows how long the
 * caller meant to wait, so a test can still tell a pause from none. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "devices_control.h"
#include "standin.h"

unsigned int sleep(unsigned int seconds)
{
    if (access(ZELK_STANDIN_NO_PAUSE, F_OK) == 0) {
        char detail[32];
        snprintf(detail, sizeof detail, "seconds=%u", seconds);
        standin_trace("sleep", "", 0, detail, 0, 0);
        return 0;
    }
    static unsigned int (*next)(unsigned int);
    if (next == NULL) {
        next = (unsigned int (*)(unsigned int))dlsym(RTLD_NEXT, "sleep");
        if (next == NULL)
            abort();
    }
    return next(seconds);
}
