#include "ylib_proc.h"

#include <cerrno>
#include <csignal>

extern "C" int YLIBCProcIsPidAlive(pid_t pid)
{
    // 0 and negative numbers name process groups, never one process.
    if (pid <= 0)
        return 0;
    return (kill(pid, 0) == 0 || errno == EPERM) ? 1 : 0;
}
