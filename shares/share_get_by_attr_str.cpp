/*
 * Looks up a share by an attribute's text, with attrType choosing the attribute; the query runs
 * inside WithSharedShareDb.
 */
#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

extern "C" int ZELKShareGetByAttrStr(const char *szShareAttr, int attrType, PZELKSHARE *ppShare)
{
    YLIB_CHECK_ARG(((void *)0) != szShareAttr, -1);
    YLIB_CHECK_ARG(NULL != ppShare, -1);
    return zelk::share::WithSharedShareDb([&](PZELKSHAREDB db) {
        return ZELKShareDBGetByAttrStr(db, szShareAttr, attrType, ppShare);
    });
}
