#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/crontab.h"
#include "zelk_schedule.h"

int ZELKScheduleSet(PZELKSCHEDULE pSchedule, int blAppend)
{
    if (!ylib::crontab::CheckSchedule(pSchedule, __func__))
        return -1;
    if (ZELKScheduleSetNoHup(pSchedule, blAppend) != 0)
        return -1;
    // The line is in place; a daemon that missed the signal reads it at its
    // next start.
    ylib::crontab::ReloadCrond();
    return 0;
}
