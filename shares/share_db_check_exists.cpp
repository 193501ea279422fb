/*
 * Looks up a ready-made key, which is not upper-cased here, and answers 1 when its record is read.
 * Absence and failure both give 0, so only the error code tells them apart.
 */
#include <string>

#include "core/internal/log.h"
#include "zelk_share.h"

extern "C" int ZELKShareDBCheckExists(PZELKSHAREDB pDb, const char *szKey, size_t cchKey)
{
    if (pDb == nullptr || pDb->pBdb == nullptr || szKey == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    // The stored key carries its NUL.
    const std::string key(szKey, cchKey);
    void *value = nullptr;
    size_t cbValue = 0;
    const int r = YLIBCBdbGet(pDb->pBdb, key.c_str(), key.size() + 1, &value, &cbValue);
    YLIBCBdbFree(value);
    if (r == 0)
        return 1;
    if (YLIBCErrorGetCode() == YLIB_ERR_NOT_FOUND)
        YLIB_SET_ERR(ZELK_ERR_SHARE_NOT_FOUND);
    return 0;
}
