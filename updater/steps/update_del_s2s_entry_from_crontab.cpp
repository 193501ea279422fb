/*
 * Takes the sync jobs of the S2S tasks out of the schedule, where the defaults file has
 * support_s2s set to yes. Each section name of the task file is put into the command line of its
 * job, and that text is what the removal is given. Failing to allocate the list is the one error
 * that returns -1; an unreadable task file counts as having no tasks.
 */
#include <cstdio>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_list.h"
#include "zelk_schedule.h"

extern "C" int UpdateDelS2SEntryFromCrontab(void)
{
    if (YLIBCFileCheckKeyValue(YLIB_INFO_DEFAULTS_CONF, "support_s2s", "yes", 0) != 1) return 0;
    PYLIBSZLIST tasks = YLIBCSzListAlloc(512);
    if (tasks == nullptr) {
        STEP_LOG("Out of memory!!, zelkerr=[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        STEP_LOG_ERR_COLON("UpdateDelS2SEntryFromCrontab", -1);
        return -1;
    }
    if (YLIBCFileEnumSection("/usr/zelk/etc/S2STask.conf", &tasks) < 0) {
        STEP_LOG("Not found S2S tasks!!, zelkerr=[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        YLIBCSzListFree(tasks);
        return 0;
    }
    for (int i = 0; i < tasks->nItem; ++i) {
        char cmd[ZELK_SCHEDULE_CMD_SIZE];
        const int n = snprintf(cmd, sizeof cmd, "%s sync \"%s\"", "/usr/zelk/bin/s2s_syncer",
                               YLIBCSzListGet(tasks, i));
        // A cut command would no longer name this task's job, so it is skipped.
        if (n < 0 || static_cast<size_t>(n) >= sizeof cmd) continue;
        // A failed removal is only logged, so the remaining tasks still get their turn.
        if (ZELKScheduleRemove(cmd) != 0)
            STEP_LOG("ZELKScheduleRemove() failed!! szCmd=[%s], zelkerr=[0x%04X %s:%d]", cmd,
                     YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
    }
    YLIBCSzListFree(tasks);
    STEP_LOG_ERR_COLON("UpdateDelS2SEntryFromCrontab", 0);
    return 0;
}
