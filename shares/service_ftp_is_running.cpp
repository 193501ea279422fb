/*
 * Reports FTP as running when the "runftpd" switch says yes and a "ftpd" process is found. Both
 * are looked at under one shared zelkinfo lock.
 */
#include <strings.h>
#include <vector>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "ylib_proc.h"
#include "zelk_service.h"

int ZELKServiceFTPIsRunning(void)
{
    if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_SH | YLIB_LOCK_NB, 5) != 0)
        return -1;
    int result = 0;
    char szValue[64] = "";
    // A missing key, or a value other than yes in any letter case, gives 0 without a look at the
    // processes.
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "runftpd", szValue, sizeof(szValue), 0) > 0 &&
        ::strcasecmp(szValue, "yes") == 0) {
        std::vector<pid_t> pids(YLIB_PROC_PS_MAX);
        const int found = YLIBCProcPs("ftpd", pids.data(), YLIB_PROC_PS_MAX);
        result = found < 0 ? -1 : (found > 0 ? 1 : 0);
    }
    if (YLIBCFileUnlock(YLIB_LOCK_ZELKINFO) != 0)
        return -1;
    return result;
}
