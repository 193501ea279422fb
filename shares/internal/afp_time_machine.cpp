/*
 * Keeps the Time Machine target in step with share renames. RenameTimeMachineShare rewrites the
 * settings only when TimeMachineShareIs says the old name is the target. Restarting the daemon is
 * a separate call, so a caller can finish its settings first.
 */
#include "shares/internal/afp_time_machine.h"

#include <cstring>

#include "core/internal/log.h"
#include "ylib_info.h"
#include "ylib_unicode.h"
#include "zelk_afputil.h"
#include "zelk_service.h"

namespace ylib::afp {

int TimeMachineShareIs(const char *szName)
{
    char current[ZELK_AFP_TM_SHARE_MAX + 1] = {};
    const int set = ZELKAFPTimeMachineGet(current, sizeof current);
    if (set < 0) {
        YLOG_ERR("Failed to get time machine share, errno=0x[%X]", YLIBCErrorGetCode());
        return -1;
    }
    // The settings are read before this test, so a NULL name still gives -1 when they cannot be
    // read, and gives 1 even when no share is set.
    if (szName == nullptr)
        return 1;
    return set == 1 && YLIBCUnicodeUTF8StrCaseCmp(szName, current) == 0 ? 1 : 0;
}

int RenameTimeMachineShare(const char *szOld, const char *szNew)
{
    // A name the reader could not hold back is refused, never cut.
    if (szNew == nullptr || std::strlen(szNew) > ZELK_AFP_TM_SHARE_MAX) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A rename of another share leaves the target alone; without an old
    // name the new one always becomes the target.
    const int target = TimeMachineShareIs(szOld);
    // Both 0 (another share) and -1 (unreadable settings) go back unchanged, before anything is
    // written.
    if (target <= 0)
        return target;
    if (YLIBCINFOSetKeyValue("time_machine_share", szNew) != 0) {
        YLOG_ERR("Failed to YLIBCINFOSetKeyValue 'time_machine_share', errno=0x%X", YLIBCErrorGetCode());
        return -1;
    }
    // Both keys receive the same name, and 1 is returned only after the second write succeeds.
    if (YLIBCINFOSetKeyValue("time_machine_share_map", szNew) != 0) {
        YLOG_ERR("Failed to YLIBCINFOSetKeyValue 'time_machine_share_map', errno=0x%X", YLIBCErrorGetCode());
        return -1;
    }
    return 1;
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
