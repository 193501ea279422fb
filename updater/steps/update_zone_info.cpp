/*
 * Reads the current time zone and its daylight saving flag, then sets both again through
 * ZELKZoneSet.
 */
#include <string>
#include <syslog.h>

#include "core/internal/log.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "zelk_time.h"

extern "C" int UpdateZoneInfo(void)
{
    std::string zone(256, '\0');
    int length = 0;
    int rc = ZELKZoneGet(zone.data(), static_cast<int>(zone.size()), &length);
    // The reported length sizes a second buffer, and the read is repeated just once.
    if (rc != 0 && YLIBCErrorGetCode() == YLIB_ERR_BUFFER_SMALL && length > 0) {
        zone.assign(static_cast<size_t>(length), '\0');
        rc = ZELKZoneGet(zone.data(), length, &length);
    }
    if (rc != 0) {
        STEP_LOG("get timezone failed");
        return -1;
    }
    // The name ends at the first NUL; the rest of the buffer is padding.
    zone.resize(zone.find('\0') == std::string::npos ? zone.size() : zone.find('\0'));
    syslog(LOG_WARNING, "update zoneinfo: %s", zone.c_str());
    int dayLight = 0;
    // A failed query counts as no daylight saving.
    if (ZELKZoneIsDayLightSaving(&dayLight) != 0) dayLight = 0;
    if (ZELKZoneSet(zone.c_str(), dayLight) != 1) {
        STEP_LOG("set timezone failed");
        return -1;
    }
    return 0;
}
