/*
 * Writes one key of the info file while holding its exclusive lock. The unlock runs even after a
 * failed write, so the lock is not left held. A failed unlock also returns -1, although the key
 * may then already be written.
 */
#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"

extern "C" int YLIBCINFOSetKeyValue(const char *szKey, const char *szValue)
{
    if (szKey == nullptr || szValue == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Exclusive, non-blocking, 5 seconds: the file is never written unlocked.
    if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0)
        return -1;
    const int written = YLIBCFileSetKeyValue(YLIB_INFO_CONF, szKey, szValue, "%s=\"%s\"\n");
    const int released = YLIBCFileUnlock(YLIB_LOCK_ZELKINFO);
    return written < 0 || released != 0 ? -1 : 0;
}
