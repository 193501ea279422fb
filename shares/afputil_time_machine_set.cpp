#include <cstring>

#include "core/internal/log.h"
#include "shares/internal/afp_time_machine.h"
#include "ylib_info.h"
#include "zelk_afputil.h"

int ZELKAFPTimeMachineSet(const char *szOld, const char *szNew)
{
    // A name the reader could not hold back is refused, never cut.
    if (szNew == nullptr || std::strlen(szNew) > ZELK_AFP_TM_SHARE_MAX) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A rename of another share leaves the target alone; without an old
    // name the new one always becomes the target.
    const int target = ylib::afp::TimeMachineShareIs(szOld);
    if (target <= 0)
        return target;
    if (YLIBCINFOSetKeyValue("time_machine_share", szNew) != 0) {
        YLOG_ERR("Failed to YLIBCINFOSetKeyValue 'time_machine_share', errno=0x%X", YLIBCErrorGetCode());
        return -1;
    }
    if (YLIBCINFOSetKeyValue("time_machine_share_map", szNew) != 0) {
        YLOG_ERR("Failed to YLIBCINFOSetKeyValue 'time_machine_share_map', errno=0x%X", YLIBCErrorGetCode());
        return -1;
    }
    return ylib::afp::AnnounceTimeMachineShare();
}
