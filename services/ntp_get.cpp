/*
 * Fills a ZELKNTPINFO from the keys in YLIB_INFO_CONF while holding the YLIB_LOCK_ZELKINFO lock,
 * which ZELKNtpSetEx also takes to change them, so the fields belong to one set of settings.
 */
#include <cstring>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "zelk_time.h"

namespace {

// A value that does not fit leaves the field empty.
void ReadNtpText(const char *szKey, char *szField, int cbField)
{
    std::memset(szField, 0, static_cast<std::size_t>(cbField));
    // A missing key and a failed read look the same to the caller: an empty text.
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, szKey, szField, cbField, 0) <= 0)
        szField[0] = '\0';
}

} // namespace

int ZELKNtpGet(ZELKNTPINFO *pInfo)
{
    if (pInfo == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (YLIBCFileLock(YLIB_LOCK_ZELKINFO | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        return -1;
    }
    // Anything but a match with yes, a failed lookup included, reads as off.
    pInfo->blClient = YLIBCFileCheckKeyValue(YLIB_INFO_CONF, ZELK_NTP_CLIENT_KEY, "yes", 0) == 1;
    pInfo->blServer = YLIBCFileCheckKeyValue(YLIB_INFO_CONF, ZELK_NTP_RUN_SERVER_KEY, "yes", 0) == 1;
    ReadNtpText(ZELK_NTP_PERIOD_KEY, pInfo->szPeriod, sizeof(pInfo->szPeriod));
    ReadNtpText(ZELK_NTP_SERVER_KEY, pInfo->szServer, sizeof(pInfo->szServer));
    ReadNtpText(ZELK_NTP_BACKUP_KEY, pInfo->szBackupServer, sizeof(pInfo->szBackupServer));
    // A failed unlock returns -1 although the fields are already filled.
    if (YLIBCFileUnlock(YLIB_LOCK_ZELKINFO) != 0) {
        YLIB_SET_ERR(YLIB_ERR_UNLOCK);
        return -1;
    }
    return 1;
}
