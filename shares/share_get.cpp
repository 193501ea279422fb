/*
 * Looks up a share by name, running the database query inside WithSharedShareDb, which supplies
 * the open database handle.
 */
#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

extern "C" int ZELKShareGet(const char *szName, PZELKSHARE *ppShare)
{
    if (szName == nullptr || ppShare == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::share::WithSharedShareDb(
        [&](PZELKSHAREDB db) { return ZELKShareDBGet(db, szName, ppShare); });
}
