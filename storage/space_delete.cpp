/*
 * Looks up a space by path, hands the record to SpaceDeleteOne and frees the lookup result
 * whatever the outcome.
 */
#include "core/internal/log.h"
#include "zelk_space.h"

extern "C" int ZELKSpaceDelete(const char *szPath)
{
    if (szPath == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    SPACE_INFO *list = nullptr;
    const int found = ZELKSpaceInfoGet(szPath, &list);
    if (found < 0) {
        YLOG_ERR("Failed to get space info: space path='%s'", szPath);
        ZELKSpaceInfoListFree(list);
        return -1;
    }
    // A lookup that finds nothing counts as success, with nothing deleted.
    const int rc = found == 0 || list == nullptr ? 0 : SpaceDeleteOne(list);
    ZELKSpaceInfoListFree(list);
    return rc;
}
