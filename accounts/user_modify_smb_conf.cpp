/*
 * Carries user renames into the access lists of the shares. One function edits a share database
 * the caller already holds open; the other opens one, runs the same edit and closes it.
 */
#include <cstdlib>
#include <string>

#include "accounts/internal/user_set.h"
#include "core/internal/log.h"
#include "shares/share_db.h"
#include "shares/share_lists.h"
#include "zelk_share.h"
#include "zelk_user.h"

int zelk::user::ModifySmbConfIn(PZELKSHAREDB pDb, const YLIBSZHASH *pMap)
{
    if (pDb == nullptr || pMap == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::share::EditShareAccessLists(pDb, [pMap](const char *szList, std::string &out) {
        // Starting from null and 0 makes the rename allocate a fresh block for each list.
        char *renamed = nullptr;
        size_t cb = 0;
        // A list that cannot be worked on counts as unchanged.
        const int r = ZELKUserModifyListConfig(szList, &renamed, &cb, pMap);
        // Only 1 yields a block to free; after 0 renamed points at szList, which belongs to the
        // caller.
        if (r == 1) {
            out = renamed;
            std::free(renamed);
        }
        return r == 1 ? 1 : 0;
    });
}

extern "C" int ZELKUserModifySmbConf(const YLIBSZHASH *pMap)
{
    if (pMap == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    zelk::share::ShareDb db(ZELKShareDBOpen());
    if (!db) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    int result = zelk::user::ModifySmbConfIn(db.get(), pMap);
    // Released from its owner and closed by hand, so that a failed close fails the call.
    if (ZELKShareDBClose(db.release()) != 0)
        result = -1;
    return result;
}
