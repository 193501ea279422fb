/*
 * Picks the conversion for older side data by suffix and passes on its result: 1 when current data
 * exists, 2 when nothing was found, -1 on error.
 */
#include "zelk_ea.h"

#include <cstring>

#include "core/internal/log.h"

extern "C" int EAUpgrade(const char *szPath, const char *szSuffix)
{
    if (!szPath || !szSuffix) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (std::strcmp(szSuffix, ZELK_EA_SUFFIX_STREAM) == 0)
        return EAUpgradeEAStream(szPath);
    if (std::strcmp(szSuffix, ZELK_EA_SUFFIX_RESOURCE) == 0)
        return EAUpgradeResource(szPath);
    // Exact suffixes are tested before this prefix.
    if (std::strncmp(szSuffix, "ZELK", 4) == 0)
        return EAUpgradeNamed(szPath, szSuffix);
    YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
    return -1;
}
