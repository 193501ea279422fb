#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"

extern "C" int UpgradeNetBackupDataFormat(void)
{
    // The marker asks the network backup to convert its data at its next
    // start; a failure to leave it is logged by the touch.
    YLIBCFileTouch("/var/spool/update_data_format");
    STEP_LOG("%s", "UpgradeNetBackupDataFormat");
    return 0;
}
