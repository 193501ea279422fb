/*
 * Runs the ALB removal, logs a negative result and returns just 0 or -1.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

extern "C" int UpdateRemoveALB(void)
{
    const int result = UPDTRemoveALB() < 0 ? -1 : 0;
    if (result < 0)
        STEP_LOG("%s", "Failed to remove ALB");
    STEP_LOG_ERR_COLON("UpdateRemoveALB", result);
    return result;
}
