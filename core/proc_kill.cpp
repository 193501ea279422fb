/*
 * Signals the processes of a name, then looks the name up again and sends SIGKILL to those still
 * there. The result is the number found the first time, capped at YLIB_PROC_PS_MAX.
 */
#include "ylib_proc.h"

#include <csignal>
#include <unistd.h>

#include "core/internal/log.h"

namespace {

void SignalAll(const pid_t *pids, int count, int sig)
{
    for (int i = 0; i < count && i < YLIB_PROC_PS_MAX; ++i)
        if (pids[i] > 0)
            kill(pids[i], sig);
}

} // namespace

extern "C" int YLIBCProcKill(const char *szName, int blForce)
{
    if (!szName) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    pid_t pids[YLIB_PROC_PS_MAX];
    int found = YLIBCProcPs(szName, pids, YLIB_PROC_PS_MAX);
    if (found < 0)
        return -1;
    // YLIBCProcPs returns the full number of matches, which can exceed what the array holds.
    if (found > YLIB_PROC_PS_MAX)
        found = YLIB_PROC_PS_MAX;
    SignalAll(pids, found, blForce ? SIGKILL : SIGTERM);
    // Gives the processes 100 ms to end after SIGTERM before the second look.
    if (!blForce)
        usleep(100000);
    int again = YLIBCProcPs(szName, pids, YLIB_PROC_PS_MAX);
    if (again < 0)
        return -1;
    SignalAll(pids, again, SIGKILL);
    return found;
}
