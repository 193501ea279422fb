/*
 * Brackets a piece of database work between the start and stop calls of the service's script.
 */
#include "updater/steps/internal/pgsql_service.h"

#include "updater/steps/internal/step_log.h"
#include "ylib_proc.h"

namespace updt::steps {

int WithPgSqlService(const char *szStep, int (*work)())
{
    constexpr const char *kScript = "/usr/zelk/etc/rc.d/S20pgsql.sh";
    int result = 0;
    if (YLIBCProcExec(kScript, "start", nullptr) < 0) {
        STEP_LOG("failed to start postgre database.");
        result = -1;
    }
    // Runs even when the start failed, and the stop is still tried; a later success does not clear
    // an earlier -1.
    work();
    if (YLIBCProcExec(kScript, "stop", nullptr) < 0) {
        STEP_LOG("failed to stop postgre database.");
        result = -1;
    }
    STEP_LOG_ERR_COLON(szStep, result);
    return result;
}

}  // namespace updt::steps
