/*
 * Carries the MTUValue setting over to eth0_mtu in the same file and drops the old key. The read
 * has to come before the removal. A lookup that returns 1 or less writes no new key and still
 * counts as success.
 */
#include "updater/steps/internal/step_keys.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"

extern "C" int UpdateMTUKey(void)
{
    int result = 0;
    char value[32] = "";
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "MTUValue", value, sizeof value, 0) > 1 &&
        YLIBCFileSetKeyValue(YLIB_INFO_CONF, "eth0_mtu", value, updt::steps::kInfoFormat) < 0) {
        STEP_LOG("Failed to update MTUValue in /etc/zelkinfo.conf.[0x%04X %s:%d]",
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        result = -1;
    }
    YLIBCFileRemoveKey(YLIB_INFO_CONF, "MTUValue");
    STEP_LOG_ERR_EQ("UpdateMTUKey", result);
    return result;
}
