/*
 * Looks up one pair in a group's metadata store in either direction: a key gives its value, a
 * value gives its key.
 */
#include "zelk_pool_meta.h"

#include "core/internal/log.h"
#include "storage/internal/pool_meta.h"

extern "C" int ZELKSpacePoolMetaGet(const char *szVGPath, const POOL_META_PAIR *pPair,
                                    char *szBuf, int cbBuf)
{
    if (szVGPath == nullptr || pPair == nullptr ||
        (pPair->szKey == nullptr && pPair->szValue == nullptr) || szBuf == nullptr ||
        cbBuf <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::poolmeta::OpenStore store(szVGPath, ZELK_POOL_META_READ);
    if (!store.IsOpen()) {
        YLOG_ERR("Failed to read meta operator: %s", szVGPath);
        return -1;
    }
    // The key wins when both are set, and the value is then ignored. With szValue alone, szBuf
    // receives the key, which is how ZELKSpacePoolLVNameGet finds the volume of a LUN.
    if (pPair->szKey != nullptr) {
        if (store.ops.pfnValueGet(&store.meta, pPair->szKey, szBuf, cbBuf) < 0) {
            YLOG_ERR("Failed to get meta: %s (key: %s)", store.meta.szPath, pPair->szKey);
            return -1;
        }
    } else if (store.ops.pfnKeyGet(&store.meta, pPair->szValue, szBuf, cbBuf) < 0) {
        YLOG_ERR("Failed to get meta: %s (value: %s)", store.meta.szPath, pPair->szValue);
        return -1;
    }
    return 0;
}
