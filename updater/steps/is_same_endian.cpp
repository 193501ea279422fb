/*
 * Compares the byte order of the platform named in the old patch info with the new one: 1 when
 * equal, 0 when not, -1 when the platform cannot be read.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_volume.h"

extern "C" int IsSameEndian(void)
{
    char platform[32] = "";
    int oldValue = -1, newValue = -1, result = -1;
    if (ZELKSystemPlatformGet(ZELK_OLD_PATCH_INFO_ROOT "/zelkinfo.conf", platform,
                              sizeof platform) == 0) {
        oldValue = ZELKSystemEndianGet(ZELK_OLD_PATCH_INFO_ROOT, platform);
        newValue = ZELKSystemEndianGet(nullptr, nullptr);
        result = oldValue == newValue ? 1 : 0;
    }
    // Logged on failure too, with both values still -1.
    STEP_LOG("(%s) orginal endian: %d, new endian: %d", "IsSameEndian", oldValue, newValue);
    return result;
}
