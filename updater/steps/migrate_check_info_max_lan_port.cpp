/*
 * Copies maxlanport from the defaults zelkinfo.conf over the entry in the live zelkinfo.conf,
 * replacing whatever value was there. A read that returns zero or less counts as a failure and
 * leaves the live file untouched; a failed read or write is logged and gives -1.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"

extern "C" int MigrateCheckInfoMaxLanPort(void)
{
    constexpr const char *kName = "MigrateCheckInfoMaxLanPort";
    char value[32] = "";
    bool ok = false;
    if (YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, "maxlanport", value, sizeof value, 0) <= 0) {
        STEP_LOG("[%s] failed to get maxlanport from /etc.defaults/zelkinfo.conf "
                 "errno=[0x%04X %s:%d]",
                 kName, YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
    } else if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, "maxlanport", value, "%s=\"%s\"\n") < 0) {
        STEP_LOG("[%s] failed to set maxlanport(%s) into /etc/zelkinfo.conf errno=[0x%04X %s:%d]",
                 kName, value, YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
    } else {
        ok = true;
    }
    STEP_LOG("[%s] %s !", kName, ok ? "Success" : "Failed");
    return ok ? 0 : -1;
}
