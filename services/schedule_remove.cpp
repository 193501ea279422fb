/*
 * Removes a command's schedule through ZELKCrontabUpdate, passing null where ZELKScheduleSetNoHup
 * passes the new line.
 */
#include <syslog.h>

#include "core/internal/log.h"
#include "zelk_schedule.h"

int ZELKScheduleRemove(const char *szCommand)
{
    if (szCommand == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ZELKCrontabUpdate(szCommand, nullptr, 1) != 0) {
        syslog(LOG_ERR, "%s(%d): fail to remove schedule to /etc/crontab", __func__, __LINE__);
        return -1;
    }
    return 0;
}
