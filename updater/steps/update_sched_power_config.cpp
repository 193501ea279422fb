/*
 * Carries older power settings into the power schedule: up to two power-on entries from numbered
 * configuration keys go to list 0, and one power-off entry from the schedule of /sbin/poweroff
 * goes to list 1. Each list is set only when something was found for it. Without support for
 * automatic power-on neither is touched and the result is -1.
 */
#include <cstdio>
#include <cstring>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_power.h"
#include "zelk_schedule.h"

extern "C" int UpdateSchedPowerConfig(void)
{
    if (!BlZELKAutoPowerOnSupport()) return -1;
    ZELKPOWERSCHED entries[2]{};
    int count = 0;
    for (int n = 1; n <= 2; ++n) {
        char enableKey[64], dateKey[64];
        snprintf(enableKey, sizeof enableKey, "%s%d", "auto_poweron_enable", n);
        snprintf(dateKey, sizeof dateKey, "%s%d", "auto_poweron_date", n);
        char enable[128] = "", date[128] = "";
        if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, enableKey, enable, sizeof enable, 0) <= 0 ||
            YLIBCFileGetKeyValue(YLIB_INFO_CONF, dateKey, date, sizeof date, 0) <= 0)
            continue;
        int hour, minute, day[7];
        // The form is "hour:minute" and seven day flags; unless all nine numbers are read, the
        // entry is skipped.
        if (sscanf(date, "%d:%d,%d,%d,%d,%d,%d,%d,%d", &hour, &minute, &day[0], &day[1], &day[2],
                   &day[3], &day[4], &day[5], &day[6]) != 9)
            continue;
        // count moves only for a good entry, so a valid second pair alone lands in entries[0].
        ZELKPOWERSCHED &e = entries[count++];
        e.enable = strcmp(enable, "yes") == 0 ? 1 : 0;
        // Checked before the cast to eight bits, where 256 would wrap: "25:70" becomes 0:00.
        e.hour = static_cast<uint8_t>(hour > 23 || hour < 0 ? 0 : hour);
        e.minute = static_cast<uint8_t>(minute > 59 || minute < 0 ? 0 : minute);
        e.weekday = 0;
        // Day k sets bit k: "7:30,0,1,1,0,0,0,0" gives 2 + 4 = 6.
        for (int k = 0; k < 7; ++k)
            if (day[k] != 0) e.weekday = static_cast<uint8_t>(e.weekday | (1u << k));
    }
    if (count > 0) ZELKPowerScheduleSet(0, count, entries);
    ZELKSCHEDULE off{};
    if (ZELKScheduleGet("/sbin/poweroff", &off) == 1) {
        ZELKPOWERSCHED e{};
        e.enable = 1;
        e.weekday = static_cast<uint8_t>(off.weekdayMask & 0x7f);
        e.hour = static_cast<uint8_t>(off.firstHour);
        e.minute = static_cast<uint8_t>(off.minute);
        ZELKPowerScheduleSet(1, 1, &e);
    }
    STEP_LOG_ERR_EQ("UpdateSchedPowerConfig", 0);
    return 0;
}
