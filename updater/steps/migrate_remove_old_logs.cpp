/*
 * Deletes the log files of a fixed set of log classes. A class whose path lookup fails is skipped,
 * and the unlink result is ignored, so the line logged after it records the attempt, not the
 * outcome.
 */
#include <initializer_list>
#include <unistd.h>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "zelk_log.h"

extern "C" void MigrateRemoveOldLogs(void)
{
    for (int logClass : {ZELK_LOG_CLASS_SYS, ZELK_LOG_CLASS_MAN, ZELK_LOG_CLASS_CONN,
                         ZELK_LOG_CLASS_BKP, ZELK_LOG_CLASS_COPY, ZELK_LOG_CLASS_SUR,
                         ZELK_LOG_CLASS_NETBKP}) {
        char path[64] = "";
        if (ZELKLogFileNameGet(logClass, path, sizeof path) != 0) {
            STEP_LOG("failed to found file path for [%d] ", logClass);
            continue;
        }
        unlink(path);
        STEP_LOG("unlink [%s]", path);
    }
}
