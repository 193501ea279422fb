/* Pauses that a test does not want to wait for: while the control folder
 * holds "no_pause", sleep() returns at once and the trace shows how long the
 * caller meant to wait, so a test can still tell a pause from none. While it
 * holds "no_timed_wait", usleep() and nanosleep() do the same and
 * semtimedop() tries once without waiting, and a timer set to end a wait
 * (timer_settime) ends it at once: a retry loop runs all its tries at once,
 * a lock held elsewhere fails at once for the reason it would after its
 * time limit, and the trace shows every wait that was cut. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/sem.h>
#include <time.h>
#include <unistd.h>

#include "devices_control.h"
#include "standin.h"

static void *next_of(const char *name)
{
    void *next = dlsym(RTLD_NEXT, name);
    if (next == NULL)
        abort();
    return next;
}

unsigned int sleep(unsigned int seconds)
{
    if (access(ZELK_STANDIN_NO_PAUSE, F_OK) == 0) {
        char detail[32];
        snprintf(detail, sizeof detail, "seconds=%u", seconds);
        standin_trace("sleep", "", 0, detail, 0, 0);
        return 0;
    }
    static unsigned int (*next)(unsigned int);
    if (next == NULL)
        next = (unsigned int (*)(unsigned int))next_of("sleep");
    return next(seconds);
}

static void trace_wait(const char *call, const struct timespec *limit)
{
    char detail[48];
    snprintf(detail, sizeof detail, "us=%lld",
             (long long)limit->tv_sec * 1000000 + limit->tv_nsec / 1000);
    standin_trace(call, "", 0, detail, 0, 0);
}

int usleep(useconds_t usec)
{
    if (access(ZELK_STANDIN_NO_TIMED_WAIT, F_OK) == 0) {
        char detail[32];
        snprintf(detail, sizeof detail, "us=%lu", (unsigned long)usec);
        standin_trace("usleep", "", 0, detail, 0, 0);
        return 0;
    }
    static int (*next)(useconds_t);
    if (next == NULL)
        next = (int (*)(useconds_t))next_of("usleep");
    return next(usec);
}

int nanosleep(const struct timespec *req, struct timespec *rem)
{
    if (req != NULL && access(ZELK_STANDIN_NO_TIMED_WAIT, F_OK) == 0) {
        trace_wait("nanosleep", req);
        if (rem != NULL) {
            rem->tv_sec = 0;
            rem->tv_nsec = 0;
        }
        return 0;
    }
    static int (*next)(const struct timespec *, struct timespec *);
    if (next == NULL)
        next = (int (*)(const struct timespec *, struct timespec *))next_of("nanosleep");
    return next(req, rem);
}

int semtimedop(int semid, struct sembuf *sops, size_t nsops, const struct timespec *timeout)
{
    static int (*next)(int, struct sembuf *, size_t, const struct timespec *);
    if (next == NULL)
        next = (int (*)(int, struct sembuf *, size_t, const struct timespec *))next_of("semtimedop");
    if (timeout != NULL && access(ZELK_STANDIN_NO_TIMED_WAIT, F_OK) == 0) {
        static const struct timespec now = {0, 0};
        trace_wait("semtimedop", timeout);
        return next(semid, sops, nsops, &now);
    }
    return next(semid, sops, nsops, timeout);
}

int timer_settime(timer_t timer, int flags, const struct itimerspec *value, struct itimerspec *old)
{
    static int (*next)(timer_t, int, const struct itimerspec *, struct itimerspec *);
    if (next == NULL)
        next = (int (*)(timer_t, int, const struct itimerspec *, struct itimerspec *))next_of(
            "timer_settime");
    if (value != NULL && flags == 0 && (value->it_value.tv_sec != 0 || value->it_value.tv_nsec != 0) &&
        access(ZELK_STANDIN_NO_TIMED_WAIT, F_OK) == 0) {
        struct itimerspec now = *value;
        trace_wait("timer_settime", &value->it_value);
        now.it_value.tv_sec = 0;
        now.it_value.tv_nsec = 1;
        return next(timer, flags, &now, old);
    }
    return next(timer, flags, value, old);
}
