/*
 * Removes the file at kOldPhpIni, taking its absence as success and any other unlink error as a
 * result of -1.
 */
#include <cerrno>
#include <unistd.h>

#include "updater/steps/internal/php_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

extern "C" int UpdateUnlinkOldPHPConf(void)
{
    int result = 0;
    if (unlink(updt::steps::kOldPhpIni) != 0 && errno != ENOENT) {
        STEP_LOG("%s", "Failed to remove /usr/zelk/etc/php.ini, errno=(%m)");
        result = -1;
    }
    STEP_LOG_ERR_COLON("UpdateUnlinkOldPHPConf", result);
    return result;
}
