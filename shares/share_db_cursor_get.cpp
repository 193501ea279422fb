/*
 * Reads a record through the database's cursor and unpacks it into the caller's share block.
 */
#include "core/internal/log.h"
#include "zelk_share.h"

extern "C" int ZELKShareDBCursorGet(PZELKSHAREDB pDb, PZELKSHARE *ppShare)
{
    if (pDb == nullptr || pDb->pBdb == nullptr || ppShare == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    void *key = nullptr;
    size_t cbKey = 0;
    void *value = nullptr;
    size_t cbValue = 0;
    // Reserved sections and meta records ("#" keys) are passed over.
    int r = YLIBCBdbCursorGet(pDb->pBdb, 1, &key, &cbKey, &value, &cbValue);
    // A failed read skips the unpacking, so *ppShare then stays as the caller passed it.
    if (r == 0)
        r = ZELKShareDBUnPack(value, cbValue, ppShare);
    YLIBCBdbFree(key);
    YLIBCBdbFree(value);
    return r == 0 ? 0 : -1;
}
