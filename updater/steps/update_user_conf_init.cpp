/*
 * Runs UPDTZelkUserConfInit, turns any nonzero return into -1 and logs the result.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

extern "C" int UpdateUserConfInit(void)
{
    int err = 0;
    if (UPDTZelkUserConfInit() != 0) {
        STEP_LOG(" Create /etc/zelkuser failed.");
        err = -1;
    }
    STEP_LOG_ERR_COLON("UpdateUserConfInit", err);
    return err;
}
