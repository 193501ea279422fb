#include <cstdio>

#include "updater/steps/internal/step_log.h"
#include "updt_flash.h"
#include "updt_steps.h"

extern "C" int UpgradeNetBackupDataFormat(void)
{
    // The marker asks the network backup to convert its data at its next
    // start; a literal command line.
    char cmd[128];
    snprintf(cmd, sizeof cmd, "/bin/touch %s", "/var/spool/update_data_format");
    UPDTExecute(cmd);
    STEP_LOG("%s", "UpgradeNetBackupDataFormat");
    return 0;
}
