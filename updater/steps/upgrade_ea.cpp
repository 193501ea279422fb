#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"

extern "C" int UpgradeEA(void)
{
    // The marker asks the extended-attribute upgrade to run at the next
    // start; a failure to leave it is logged by the touch and changes
    // nothing here.
    YLIBCFileTouch("/var/spool/zelkeaupgrade.init");
    STEP_LOG("%s, err = 0", "UpgradeEA");
    return 0;
}
