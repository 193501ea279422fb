/*
 * Signal 0 delivers nothing and only tests whether the process can be signalled.
 */
#include "ylib_proc.h"

extern "C" int YLIBCProcIsAliveByPidFile(const char *szPidFile)
{
    return YLIBCProcSignalByPidFile(szPidFile, 0) == 0 ? 1 : 0;
}
