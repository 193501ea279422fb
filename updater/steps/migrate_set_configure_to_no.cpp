#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"

extern "C" int MigrateSetConfigureToNo(void)
{
    // A finished installation left one of its marks as a regular file; a
    // folder of that name is no mark.
    if (YLIBCFileExist("/.WEBINST_OK") == 1 || YLIBCFileExist("/.GRINST_OK") == 1) return 0;
    if (YLIBCINFOSetKeyValue("configured", "no") != 0) {
        STEP_LOG("[%s] Failed to set 'configured' of /etc/zelkinfo.conf to no",
                 "MigrateSetConfigureToNo");
        return -1;
    }
    STEP_LOG("[%s] Success to set 'configured' of /etc/zelkinfo.conf to no",
             "MigrateSetConfigureToNo");
    return 0;
}
