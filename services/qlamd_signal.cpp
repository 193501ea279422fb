#include <csignal>

#include "ylib_proc.h"
#include "zelk_power.h"

int ZELKQlamdSignal(int sig)
{
    // Only a real pid is signalled: kill() with 0 or a negative number would
    // reach the caller's own process group or every process.
    const int pid = YLIBCProcReadPidFile(ZELK_QLAMD_PID_FILE);
    if (pid <= 0)
        return 0;
    return ::kill(static_cast<pid_t>(pid), sig) == 0 ? 0 : -1;
}
