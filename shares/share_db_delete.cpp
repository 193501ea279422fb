/*
 * Removes a share's record by name, using the same key form as the lookup.
 */
#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

extern "C" int ZELKShareDBDelete(PZELKSHAREDB pDb, const char *szName)
{
    if (pDb == nullptr || pDb->pBdb == nullptr || szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto key = zelk::share::ShareKey(szName);
    if (!key) {
        YLOG_ERR("YLIBCUnicodeUTF8StrUpper [%s] failed.", szName);
        return -1;
    }
    // The NUL counts as part of the key: "PHOTO" is passed as 6 bytes.
    return YLIBCBdbDelete(pDb->pBdb, key->c_str(), key->size() + 1) == 0 ? 0 : -1;
}
