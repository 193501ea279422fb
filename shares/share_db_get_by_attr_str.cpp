/*
 * Finds the share that holds a given path by testing the records in turn; the first match ends the
 * walk.
 */
#include <string_view>

#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

extern "C" int ZELKShareDBGetByAttrStr(PZELKSHAREDB pDb, const char *szShareAttr, int attrType,
                                       PZELKSHARE *ppShare)
{
    PZELKSHAREDB pShareDb = pDb;
    YLIB_CHECK_ARG(((void *)0) != pShareDb, -1);
    YLIB_CHECK_ARG(((void *)0) != szShareAttr, -1);
    YLIB_CHECK_ARG(NULL != ppShare, -1);
    if (attrType != ZELK_SHARE_ATTR_PATH) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    bool found = false;
    const int walked = zelk::share::WalkShareDb(pShareDb, true, [&](const auto &rec) {
        // Each record lands in the caller's block, so after a miss *ppShare may hold a share that
        // did not match.
        if (ZELKShareDBUnPack(rec.value, rec.cbValue, ppShare) != 0)
            return -1;
        // With a share at /volume1/photo, /volume1/photo/a matches but /volume1/photos does not.
        found = zelk::share::PathInShare(szShareAttr, (*ppShare)->szPath);
        return found ? 1 : 0;
    });
    if (walked != 0)
        return -1;
    if (!found) {
        YLIB_SET_ERR(ZELK_ERR_SHARE_NOT_FOUND);
        return -1;
    }
    return 0;
}
