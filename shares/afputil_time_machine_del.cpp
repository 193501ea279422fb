/*
 * Clears the Time Machine share setting if it names the given share, then announces the change.
 */
#include "core/internal/log.h"
#include "shares/internal/afp_time_machine.h"
#include "ylib_info.h"
#include "zelk_afputil.h"

int ZELKAFPTimeMachineDel(const char *szName)
{
    if (szName == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Zero and negative answers go back to the caller unchanged, with nothing written or
    // announced.
    const int target = ylib::afp::TimeMachineShareIs(szName);
    if (target <= 0)
        return target;
    // "time_machine_share_map" is left as it is.
    if (YLIBCINFOSetKeyValue("time_machine_share", "") != 0) {
        YLOG_ERR("Failed to YLIBCINFOSetKeyValue 'time_machine_share', errno=0x%X", YLIBCErrorGetCode());
        return -1;
    }
    // A failure here is returned although the key is already cleared.
    return ylib::afp::AnnounceTimeMachineShare();
}
