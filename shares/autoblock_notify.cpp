/*
 * Reports one blocked address twice: first as a system log event, then as a notification built
 * from a hash of placeholder keys and their values. The host name and the hash are obtained before
 * anything is sent, so a failure in either leaves an error code and no log event. A block time
 * that cannot be formatted does not stop the report.
 */
#include <cstring>
#include <ctime>
#include <string>

#include "core/internal/log.h"
#include "ylib_hash.h"
#include "ylib_string.h"
#include "zelk_autoblock.h"
#include "zelk_log.h"
#include "zelk_net.h"
#include "zelk_notify.h"

extern "C" void AutoBlockINotify(const char *szIP, uint32_t blockTime, const ZELKAUTOBLOCKCONF *pConf)
{
    if (szIP == nullptr || pConf == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return;
    }
    char host[64] = {};
    if (ZELKLnxGetHostname(host) < 0) {
        YLIB_SET_ERR(ZELK_ERR_NET_HOSTNAME);
        return;
    }
    PYLIBSZHASH hash = YLIBCSzHashAlloc(512);
    if (hash == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return;
    }
    char timeText[64] = {};
    const time_t t = static_cast<time_t>(blockTime);
    // ctime_r ends its text with a newline, which must go before the text is put into the log
    // event and the message.
    if (ctime_r(&t, timeText) == nullptr || YLIBCStrTrimSpace(timeText, nullptr) < 0) {
        YLOG_ERR("YLIBCStrTrimSpace() failed! szInput[%s], zelkerr=[0x%04X]", timeText, YLIBCErrorGetCode());
        std::strcpy(timeText, "00:00:00");
    }
    ZELKLogSet1(ZELK_LOG_CLASS_SYS, ZELK_LOG_WARN, ZELK_AUTOBLOCK_EVENT_ID, szIP, timeText, "", "");

    const std::string attempts = std::to_string(pConf->attempts);
    const std::string minutes = std::to_string(pConf->attemptMinutes);
    YLIBCSzHashSetValue(&hash, "%HOSTNAME%", host);
    YLIBCSzHashSetValue(&hash, "%AUTOBLOCK_TIME%", timeText);
    YLIBCSzHashSetValue(&hash, "%CLIENT_IP%", szIP);
    YLIBCSzHashSetValue(&hash, "%AUTOBLOCK_ATTEMPTS%", attempts.c_str());
    YLIBCSzHashSetValue(&hash, "%AUTOBLOCK_ATTEMPT_MIN%", minutes.c_str());
    YLOG_DEBUG("Before ZELKSysNotifySendNotifiction");
    ZELKSysNotifySendNotifiction(ZELK_AUTOBLOCK_NOTIFY_TAG, &hash);
    YLIBCSzHashFree(hash);
}
