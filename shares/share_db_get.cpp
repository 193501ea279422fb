/*
 * Fetches one share by name: the name becomes the database key, and the packed value found under
 * it is unpacked into ppShare.
 */
#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

extern "C" int ZELKShareDBGet(PZELKSHAREDB pDb, const char *szName, PZELKSHARE *ppShare)
{
    if (pDb == nullptr || pDb->pBdb == nullptr || szName == nullptr || ppShare == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto key = zelk::share::ShareKey(szName);
    if (!key)
        return -1;
    void *value = nullptr;
    size_t cbValue = 0;
    if (YLIBCBdbGet(pDb->pBdb, key->c_str(), key->size() + 1, &value, &cbValue) != 0) {
        // Only a missing record gets the share's own error code; other read errors keep theirs.
        if (YLIBCErrorGetCode() == YLIB_ERR_NOT_FOUND)
            YLIB_SET_ERR(ZELK_ERR_SHARE_NOT_FOUND);
        YLIBCBdbFree(value);
        return -1;
    }
    const int r = ZELKShareDBUnPack(value, cbValue, ppShare);
    YLIBCBdbFree(value);
    return r == 0 ? 0 : -1;
}
