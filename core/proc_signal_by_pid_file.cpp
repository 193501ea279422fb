/*
 * Sends a signal to the pid stored in a file. A value of 0 or less is refused, since kill would
 * not take it as a single process.
 */
#include "ylib_proc.h"

#include <csignal>

#include "core/internal/log.h"

extern "C" int YLIBCProcSignalByPidFile(const char *szPidFile, int sig)
{
    if (!szPidFile || sig < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    int pid = YLIBCProcReadPidFile(szPidFile);
    if (pid <= 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    if (kill(pid, sig) != 0) {
        YLIB_SET_ERR(YLIB_ERR_KILL);
        return -1;
    }
    return 0;
}
