#include <strings.h>

#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_proc.h"
#include "zelk_afputil.h"

int ZELKAFPIsRunning(void)
{
    char value[16] = {};
    const int got = YLIBCFileGetKeyValue(YLIB_INFO_CONF, "runafp", value, sizeof value, 0);
    // A missing switch is off; a configuration that cannot be read counts
    // as on, so a running daemon is still found.
    if (got == 0 || (got > 0 && ::strcasecmp(value, "no") == 0))
        return 0;
    return YLIBCProcIsAliveByPidFile(ZELK_AFPD_PIDFILE) == 1 ? 1 : 0;
}
