/*
 * Fills the caller's record with the current local date and time, or leaves it untouched on
 * failure.
 */
#include <ctime>

#include "core/internal/log.h"
#include "zelk_time.h"

int ZELKTimeDateGet(ZELKTIMEDATE *pTimeDate)
{
    if (pTimeDate == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    if (now == static_cast<std::time_t>(-1) || ::localtime_r(&now, &local) == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_KILL);
        return -1;
    }
    // struct tm counts years from 1900 and months from 0: 125 and 0 become 2025 and 1.
    pTimeDate->year = local.tm_year + 1900;
    pTimeDate->month = local.tm_mon + 1;
    pTimeDate->day = local.tm_mday;
    pTimeDate->hour = local.tm_hour;
    pTimeDate->minute = local.tm_min;
    pTimeDate->second = local.tm_sec;
    return 0;
}
