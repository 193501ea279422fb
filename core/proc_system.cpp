/*
 * Runs a shell command and returns the status from system as it is, not a bare exit code.
 */
#include "ylib_proc.h"

#include <cstdlib>

extern "C" int YLIBCProcSystem(const char *szCmd)
{
    if (!szCmd)
        return 0;
    return system(szCmd);
}
