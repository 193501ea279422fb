/*
 * Stores a fan speed type as a mode word under the key of its class, then signals qlamd. Types 0
 * to 2 go to the internal key and 3 and 4 to the ebox key; other types give -1 before anything is
 * written.
 */
#include <cstdio>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_power.h"

namespace {

// Type 3 is stored as "high" and type 4 as "low", like 0 and 1 of the other class.
const char *ModeText(unsigned int type)
{
    if (type == 2) return "low_stop";
    if (type == 1 || type == 4) return "low";
    return "high";
}

}  // namespace

extern "C" int ZELKFanSpeedTypeSet(unsigned int uSpeedType)
{
    const int cls = ZELKFanTypeClassGet(uSpeedType);
    const char *key = nullptr;
    int sig = 0;
    if (cls == 1) {
        key = "fan_config_type_internal";
        sig = 46;
    } else if (cls == 2) {
        key = "fan_config_type_ebox";
        sig = 48;
    } else {
        return -1;
    }
    if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, key, ModeText(uSpeedType), "%s=\"%s\"\n") == -1) {
        FAN_LOG("Failed to set %s", key);
        return -1;
    }
    // The signal follows the write, so the new mode is already in the file. If the signal fails,
    // the result is -1 but the stored mode stays.
    if (ZELKQlamdSignal(sig) != 0) {
        FAN_LOG("Failed to signal qlamd (%d)", sig);
        return -1;
    }
    return 0;
}
