/*
 * Reports as a flag whether the clock file's "UTC" entry is "true" in any letter case.
 */
#include <strings.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "zelk_time.h"

int ZELKZoneIsDayLightSaving(int *pFlag)
{
    if (pFlag == nullptr) {
        syslog(LOG_ERR, "%s: parameter error", __func__);
        return -1;
    }
    *pFlag = 0;
    char szValue[64] = "";
    // ZELKZoneSet stores its blDayLightSaving argument under this key.
    if (YLIBCFileGetKeyValue(ZELK_CLOCK_FILE, "UTC", szValue, sizeof(szValue), 0) <= 0) {
        syslog(LOG_ERR, "%s: fail to get UTC", __func__);
        return -1;
    }
    if (::strcasecmp(szValue, "true") == 0)
        *pFlag = 1;
    return 0;
}
