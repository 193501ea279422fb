/*
 * Opens a group's metadata store for writing and removes one key through the store's operations.
 */
#include "zelk_pool_meta.h"

#include "core/internal/log.h"
#include "storage/internal/pool_meta.h"

extern "C" int ZELKSpacePoolMetaDelete(const char *szVGPath, const char *szKey)
{
    if (szVGPath == nullptr || szKey == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::poolmeta::OpenStore store(szVGPath, ZELK_POOL_META_READ_WRITE);
    if (!store.IsOpen()) {
        YLOG_ERR("Failed to read meta operator: %s, errno=%m", szVGPath);
        return -1;
    }
    // Removal gives 1 for a pair removed and 0 for a key that was not there; both are success
    // here.
    return store.ops.pfnRemove(&store.meta, szKey) < 0 ? -1 : 0;
}
