/* settimeofday never reaches this machine's kernel: its clock and its time
 * zone are not namespaced, and a time zone set by one test would stay for the
 * whole machine. The stand-in checks the values as the kernel would and
 * answers; the trace shows what was asked. */
#include <errno.h>
#include <stdio.h>
#include <sys/time.h>

#include "standin.h"

static int claims(const struct standin_request *request)
{
    (void)request;
    return 1;
}

static long answer(const struct standin_request *request, char *detail, size_t size)
{
    const struct timeval *tv = (const struct timeval *)request->args[0];
    const struct timezone *tz = (const struct timezone *)request->args[1];
    int n = tv ? snprintf(detail, size, "tv=%lld.%06ld", (long long)tv->tv_sec, (long)tv->tv_usec)
               : snprintf(detail, size, "tv=null");
    if (n > 0 && (size_t)n < size)
        (void)(tz ? snprintf(detail + n, size - (size_t)n, " tz=%d,%d", tz->tz_minuteswest,
                             tz->tz_dsttime)
                  : snprintf(detail + n, size - (size_t)n, " tz=null"));
    if ((tv && (tv->tv_usec < 0 || tv->tv_usec >= 1000000 || tv->tv_sec < 0)) ||
        (tz && (tz->tz_minuteswest < -15 * 60 || tz->tz_minuteswest > 15 * 60))) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

static const struct standin_emulation clock_setting = {
    .name = "clock", .call = STANDIN_SETTIMEOFDAY, .claims = claims, .answer = answer};
STANDIN_REGISTER(clock_setting)
