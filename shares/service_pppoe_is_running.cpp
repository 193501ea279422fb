#include <strings.h>
#include <vector>

#include "core/internal/log.h"
#include "core/internal/rc_script.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "ylib_proc.h"
#include "zelk_service.h"

namespace {

// The number of connection processes, or -1.
int PppoeConnections()
{
    std::vector<pid_t> pids(YLIB_PROC_PS_MAX);
    return YLIBCProcPs("adsl-connect", pids.data(), YLIB_PROC_PS_MAX);
}

int PppoeCheck(int blFix)
{
    char szValue[64] = "";
    const int got = YLIBCFileGetKeyValue(YLIB_INFO_CONF, "pppoe_enable", szValue,
                                         sizeof(szValue), 0);
    if (got == 0)
        return 0;
    if (got < 0)
        return -1;
    if (::strcasecmp(szValue, "yes") == 0) {
        const int found = PppoeConnections();
        if (found != 0)
            return found > 0 ? 1 : -1;
        // The switch says on but nothing runs: with the fix the switch
        // follows what runs (the zelkinfo lock is held exclusively here).
        if (blFix &&
            YLIBCFileSetKeyValue(YLIB_INFO_CONF, "pppoe_enable", "no", "%s=\"%s\"\n") < 0)
            return -1;
        return 0;
    }
    if (PppoeConnections() > 0)
        ylib::rc::RunProgram(ZELK_PPPOE_STOP, {});
    return 0;
}

} // namespace

int ZELKServicePPPoEIsRunning(int blFix)
{
    const uint32_t op = blFix ? YLIB_LOCK_EX : YLIB_LOCK_SH;
    if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | op | YLIB_LOCK_NB, 5) != 0)
        return -1;
    const int result = PppoeCheck(blFix);
    if (YLIBCFileUnlock(YLIB_LOCK_ZELKINFO) != 0)
        return -1;
    return result;
}
