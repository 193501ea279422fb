/*
 * Looks up spaces by path alone, reducing the count from ZELKSpaceInfoFilter to 1 for found, 0 for
 * none and -1 for failure.
 */
#include "zelk_space.h"

#include "core/internal/log.h"

extern "C" int ZELKSpaceInfoGet(const char *szPath, SPACE_INFO **ppHead)
{
    if (szPath == nullptr || ppHead == nullptr || *ppHead != nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    SPACE_FILTER filter{};
    filter.szPath = szPath;
    const int count = ZELKSpaceInfoFilter(&filter, ppHead);
    if (count < 0) {
        YLOG_DEBUG("Failed to FILTER space info: %s", szPath);
        return -1;
    }
    // Three matches also return 1, and all three stay in the list.
    return count > 0 ? 1 : 0;
}
