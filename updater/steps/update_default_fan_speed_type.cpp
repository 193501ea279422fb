#include <cstring>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"

namespace {

constexpr const char *kInternal = "fan_config_type_internal";
// The mode the step chose on a board of the second dual-mode family: a
// later run (an upgrade interrupted and started again) sets the same mode
// instead of deciding anew from the mode the first run already wrote.
constexpr const char *kUpgraded = "fan_config_type_upgraded";

// 1 with the value, 0 absent, -1 unreadable.
int ReadKey(const char *key, char *value, int cb)
{
    const int rc = YLIBCFileGetKeyValue(YLIB_INFO_CONF, key, value, cb, 0);
    return rc < 0 ? -1 : (rc == 0 ? 0 : 1);
}

int SetDualB()
{
    char chosen[64] = "";
    if (ReadKey(kUpgraded, chosen, sizeof chosen) == 1) {
        if (strcmp(chosen, "low_stop") == 0) return ZELKFanSpeedTypeSet(2);
        if (strcmp(chosen, "low") == 0) return ZELKFanSpeedTypeSet(1);
    }
    char mode[64] = "";
    const bool low = ReadKey(kInternal, mode, sizeof mode) == 1 && strcmp(mode, "low") == 0;
    const unsigned int type = low ? 2 : 1;
    if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, kUpgraded, low ? "low_stop" : "low",
                             "%s=\"%s\"\n") == -1)
        return -1;
    return ZELKFanSpeedTypeSet(type);
}

}  // namespace

extern "C" int UpdateDefaultFanSpeedType(void)
{
    int err = 0;
    switch (ZELKFanTableTypeGet()) {
    case ZELK_FAN_TABLE_NO_DUAL:
        break;
    case ZELK_FAN_TABLE_DUAL_OFF:
        err = ZELKFanSpeedTypeSet(1);
        break;
    case ZELK_FAN_TABLE_DUAL_A: {
        char mode[64] = "";
        if (ReadKey(kInternal, mode, sizeof mode) == 0) err = ZELKFanSpeedTypeSet(0);
        break;
    }
    case ZELK_FAN_TABLE_DUAL_B:
        err = SetDualB();
        break;
    default:
        STEP_LOG("Cannot get the correct type of fan table");
        err = -1;
        break;
    }
    if (err != 0) err = -1;
    STEP_LOG_ERR_COLON("UpdateDefaultFanSpeedType", err);
    return err;
}
