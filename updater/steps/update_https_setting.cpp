/*
 * Copies the runHTTPS setting to runWebHTTPS. A setting that is absent, empty or unreadable is
 * taken as "no", so the new key is written in each case; only a failed write gives -1.
 */
#include <cstdio>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"

extern "C" int UpdateHttpsSetting(void)
{
    int result = 0;
    char value[4096] = "no";
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "runHTTPS", value, sizeof value, 0) <= 0) {
        STEP_LOG("Not found [runHTTPS] in [/etc/zelkinfo.conf][0x%04X %s:%d]",
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        // Puts the default back, since the lookup was handed the same buffer.
        snprintf(value, sizeof value, "%s", "no");
    }
    if (YLIBCINFOSetKeyValue("runWebHTTPS", value) != 0) {
        STEP_LOG("Failed to set SZK_RUN_WEB_HTTPS: zelkerr=[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        result = -1;
    }
    STEP_LOG_ERR_COLON("UpdateHttpsSetting", result);
    return result;
}
