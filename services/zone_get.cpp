/*
 * Reads the configured time zone name while holding a shared lock on the configuration.
 * ZELKZoneGet takes and releases the lock, and ReadZone measures the value and then copies it.
 */
#include <string>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "zelk_time.h"

namespace {

int ReadZone(char *szBuf, int cbBuf, int *pLength)
{
    // Buffer and size must agree: a null buffer with size 0 asks for the length only, and a real
    // buffer needs a positive size.
    if (pLength == nullptr || cbBuf < 0 || (szBuf == nullptr && cbBuf != 0) ||
        (szBuf != nullptr && cbBuf == 0)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The length first, so a zone name of any length is measured right.
    const int needed = YLIBCFileGetKeyValue(YLIB_INFO_CONF, ZELK_ZONE_KEY, nullptr, 0, 0);
    *pLength = needed > 0 ? needed : 0;
    if (needed <= 0) {
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return -1;
    }
    if (szBuf == nullptr)
        return 0;
    // *pLength is already set here, so a caller refused for size knows how much to allocate.
    if (cbBuf < needed) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    return YLIBCFileGetKeyValue(YLIB_INFO_CONF, ZELK_ZONE_KEY, szBuf, cbBuf, 0) > 0 ? 0 : -1;
}

} // namespace

int ZELKZoneGet(char *szBuf, int cbBuf, int *pLength)
{
    if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_SH | YLIB_LOCK_NB, 5) != 0) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        return -1;
    }
    const int rc = ReadZone(szBuf, cbBuf, pLength);
    // Runs after a failed read as well, and a failed unlock turns a good read into -1.
    if (YLIBCFileUnlock(YLIB_LOCK_ZELKINFO) != 0) {
        YLIB_SET_ERR(YLIB_ERR_UNLOCK);
        return -1;
    }
    return rc;
}
