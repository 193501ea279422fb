/*
 * Answers 1 only when the defaults file says exactly "yes" and the BIOS feature query gives a
 * positive number; an absent key or a failed query gives 0.
 */
#include <cstring>

#include "core/internal/error_keep.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_power.h"

int BlZELKAutoPowerOnSupport(void)
{
    char value[128] = {};
    {
        ylib::ErrorStateKeeper keep; // an absent key is a plain "no"
        if (YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, "support_auto_poweron", value,
                                 sizeof value, 0) <= 0)
            return 0;
    }
    if (std::strcmp(value, "yes") != 0)
        return 0;
    return ZELKBiosFeatureGet(ZELK_BIOS_FEATURE_AUTO_POWERON) > 0 ? 1 : 0;
}
