#include <cstdio>

#include "updater/steps/internal/step_log.h"
#include "updt_flash.h"
#include "updt_steps.h"

extern "C" int UpgradeEA(void)
{
    // The marker asks the extended-attribute upgrade to run at the next
    // start; a literal command line with no outside text in it.
    char cmd[128];
    snprintf(cmd, sizeof cmd, "/bin/touch %s", "/var/spool/zelkeaupgrade.init");
    UPDTExecute(cmd);
    STEP_LOG("%s, err = 0", "UpgradeEA");
    return 0;
}
