/*
 * Fetches the name of the Time Machine share: 1 with the name copied, 0 when none is set, -1 on
 * error.
 */
#include <cstdio>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_afputil.h"

int ZELKAFPTimeMachineGet(char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char share[ZELK_AFP_TM_SHARE_MAX + 1] = {};
    const int got = YLIBCFileGetKeyValue(YLIB_INFO_CONF, "time_machine_share", share, sizeof share, 0);
    if (got < 0) {
        YLOG_ERR("Failed to YLIBCFileGetKeyValue 'time_machine_share', errno=0x%X", YLIBCErrorGetCode());
        return -1;
    }
    // An empty value is what ZELKAFPTimeMachineDel leaves, so it counts as unset; szBuf is not
    // touched.
    if (got == 0 || share[0] == '\0') {
        YLOG_DEBUG("key time_machine_share is not found");
        return 0;
    }
    std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", share);
    return 1;
}
