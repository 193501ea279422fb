/*
 * Runs the rewrite of the user homes in /etc/passwd and turns a nonzero result into -1.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

extern "C" int UpdatePasswdUserHomePathSet(void)
{
    int err = 0;
    if (UPDTpasswdRewrite() != 0) {
        STEP_LOG("Rewrite /etc/passwd user home failed.");
        err = -1;
    }
    STEP_LOG_ERR_COLON("UpdatePasswdUserHomePathSet", err);
    return err;
}
