/*
 * Writes a schedule to the crontab, either appended as a new line or through ZELKCrontabUpdate
 * under the schedule's command. It does not signal the cron daemon; ZELKScheduleSet does that
 * after calling it.
 */
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/crontab.h"
#include "services/internal/line_edit.h"
#include "zelk_schedule.h"

int ZELKScheduleSetNoHup(PZELKSCHEDULE pSchedule, int blAppend)
{
    if (!ylib::crontab::CheckSchedule(pSchedule, __func__))
        return -1;
    const std::string line = ylib::crontab::ScheduleLine(*pSchedule);
    if (blAppend != 0) {
        if (ylib::lines::Append(ZELK_CRONTAB, line.c_str()) <= 0) {
            syslog(LOG_ERR, "%s (%d) Failed to add line in crontab (0x%x)", __FILE_NAME__,
                   __LINE__, YLIBCErrorGetCode());
            return -1;
        }
        // If this fails the result is -1 although the line has already been added.
        if (::chmod(ZELK_CRONTAB, ZELK_CRONTAB_MODE) != 0) {
            YLIB_SET_ERR(YLIB_ERR_WRITE);
            return -1;
        }
        return 0;
    }
    if (ZELKCrontabUpdate(pSchedule->szCommand, line.c_str(), 0) != 0) {
        syslog(LOG_ERR, "%s(%d): fail to set the schedule to /etc/crontab", __func__, __LINE__);
        return -1;
    }
    return 0;
}
