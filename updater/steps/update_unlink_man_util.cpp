/*
 * Deletes manutil.conf; a file that is already gone counts as success, so the step can be run
 * again.
 */
#include <cerrno>
#include <unistd.h>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

extern "C" int UpdateUnlinkManUtil(void)
{
    constexpr const char *kFile = "/usr/zelk/etc/manutil.conf";
    int err = 0;
    if (unlink(kFile) != 0 && errno != ENOENT) {
        STEP_LOG("Failed to update [%s], errno=%m", kFile);
        err = -1;
    }
    STEP_LOG_ERR_COLON("UpdateUnlinkManUtil", err);
    return err;
}
