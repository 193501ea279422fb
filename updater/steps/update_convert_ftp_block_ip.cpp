/*
 * Folds any negative result of the AutoBlock conversion into -1, and any other into 0, before
 * logging it.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

extern "C" int UpdateConvertFTPBlockIP(void)
{
    const int result = AutoBlockConvertFTPBlockIP() < 0 ? -1 : 0;
    if (result < 0)
        STEP_LOG("%s", "Failed to convert FTP block IP of Autoblock");
    STEP_LOG_ERR_COLON("UpdateConvertFTPBlockIP", result);
    return result;
}
