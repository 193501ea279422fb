/*
 * Returns 1 when "runsamba" reads "yes" in upper or lower case, read under a shared lock; a lock
 * not obtained, a failed read or another value gives 0.
 */
#include <strings.h>

#include "ylib_file.h"
#include "ylib_lock.h"
#include "zelk_wins.h"

extern "C" int BlZELKWinSambaEnabled(void)
{
    if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_SH | YLIB_LOCK_NB, 10) != 0)
        return 0;
    char value[20] = {};
    const int r = YLIBCFileGetKeyValue("/etc/zelkinfo.conf", "runsamba", value, sizeof value, 0);
    YLIBCFileUnlock(YLIB_LOCK_ZELKINFO);
    return r > 0 && strcasecmp(value, "yes") == 0 ? 1 : 0;
}
