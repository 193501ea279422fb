/*
 * When runAutoupdateNXO is yes, schedules the PHP update script at a randomly drawn time, which
 * spreads the runs of different machines. Another value returns 0 without a schedule.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_schedule.h"

extern "C" int UpdateAutoUpdateSchedule(void)
{
    char run[16] = "";
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "runAutoupdateNXO", run, sizeof run, 0) < 0) {
        STEP_LOG("Failed to get runAutoupdateNXO in zelkinfo.conf.");
        return -1;
    }
    if (strcmp(run, "yes") != 0) return 0;
    ZELKSCHEDULE sched{};
    // This text is also the key of the lookup below; changing it would leave an existing schedule
    // unnoticed and add a second one.
    snprintf(sched.szCommand, sizeof sched.szCommand, "%s -n -d %s %s", "/usr/bin/php",
             "safe_mode_exec_dir=''", "/usr/zelk/bin/autoupdate.php");
    // A schedule of the command that is there already (an earlier run, or
    // the owner's own choice) stays: drawing again would move it.
    ZELKSCHEDULE existing{};
    if (ZELKScheduleGet(sched.szCommand, &existing) == 1) return 0;
    srand(static_cast<unsigned>(time(nullptr)));
    // Each mask sets two weekday bits three apart: 18 is bits 1 and 4, 36 is bits 2 and 5, 72 is
    // bits 3 and 6.
    static constexpr int kMasks[] = {18, 36, 72};
    sched.weekdayMask = kMasks[rand() % 3];
    sched.firstHour = rand() % 24;
    sched.lastHour = sched.firstHour;
    sched.hourStep = 0;
    sched.minute = rand() % 60;
    if (ZELKScheduleSet(&sched, 0) != 0) {
        STEP_LOG("Failed to set auto update schedule.");
        return -1;
    }
    return 0;
}
