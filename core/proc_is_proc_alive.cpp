/*
 * Looks the name up with YLIBCProcPs; a failed lookup returns -1 there and so answers 0 here.
 */
#include "ylib_proc.h"

#include "core/internal/log.h"

extern "C" int YLIBCProcIsProcAlive(const char *szName)
{
    if (!szName) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    pid_t pids[YLIB_PROC_PS_MAX];
    return YLIBCProcPs(szName, pids, YLIB_PROC_PS_MAX) > 0 ? 1 : 0;
}
