#include "shares/internal/afp_time_machine.h"

#include "core/internal/log.h"
#include "ylib_unicode.h"
#include "zelk_afputil.h"
#include "zelk_service.h"

namespace ylib::afp {

int CurrentTimeMachineShare(char *szBuf)
{
    const int got = ZELKAFPTimeMachineGet(szBuf, kTimeMachineShareBuffer);
    if (got < 0)
        YLOG_ERR("Failed to get time machine share, errno=0x[%X]", YLIBCErrorGetCode());
    return got;
}

bool IsTimeMachineShare(const char *szName, const char *szCurrent)
{
    return YLIBCUnicodeUTF8StrCaseCmp(szName, szCurrent) == 0;
}

int AnnounceTimeMachineShare()
{
    if (YLIBNetService(ZELK_SERVICE_ZEROCONF, ZELK_SERVICE_RESTART, nullptr) < 0) {
        YLOG_ERR("Failed to restart the zero-configuration daemon. [0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    return 0;
}

} // namespace ylib::afp
