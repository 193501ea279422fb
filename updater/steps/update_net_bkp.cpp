/*
 * Runs four update steps in order, ignoring their results, and returns 0.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

extern "C" int UpdateNetBkp(void)
{
    UpdateNetbkpConf();
    UpdateS3NetbkpConf();
    UpdateMySQLPass();
    UpdateRsyncSecrets();
    STEP_LOG("%s", "UpdateNetBkp");
    return 0;
}
