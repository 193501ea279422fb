/*
 * Compares the maximum alignment of the platform in the old patch info with the new one, answering
 * 1 when equal and 0 when not.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_volume.h"

extern "C" int IsSameMaxAlign(void)
{
    char platform[32] = "";
    // Without a platform name there is nothing to compare: -1, returned before the log line.
    if (ZELKSystemPlatformGet(ZELK_OLD_PATCH_INFO_ROOT "/zelkinfo.conf", platform,
                              sizeof platform) != 0)
        return -1;
    const int oldValue = ZELKSystemMaxAlignGet(ZELK_OLD_PATCH_INFO_ROOT, platform);
    const int newValue = ZELKSystemMaxAlignGet(nullptr, nullptr);
    STEP_LOG("(%s) org alignment: %d(%s), new alignment: %d", "IsSameMaxAlign", oldValue,
             platform, newValue);
    return oldValue == newValue ? 1 : 0;
}
