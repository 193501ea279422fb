/*
 * Reads the "runnetbkp" setting under a shared lock; when the lock is not obtained the answer is
 * 0, the same as for disabled.
 */
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "zelk_netbkp.h"

int BlZELKNetBkpIsEnabled(void)
{
    if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_SH | YLIB_LOCK_NB, 3) != 0)
        return 0;
    const int enabled = YLIBCFileCheckKeyValue(YLIB_INFO_CONF, "runnetbkp", "yes", 0) == 1;
    YLIBCFileUnlock(YLIB_LOCK_ZELKINFO);
    return enabled ? 1 : 0;
}
