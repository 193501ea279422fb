#include "zelk_pool_meta.h"

#include "core/internal/log.h"
#include "storage/internal/pool_meta.h"

extern "C" int ZELKSpacePoolMetaEnum(const char *szVGPath, PYLIBSZHASH *ppHash)
{
    if (szVGPath == nullptr || ppHash == nullptr || *ppHash == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::poolmeta::OpenStore store(szVGPath, ZELK_POOL_META_READ);
    if (!store.IsOpen()) {
        YLOG_ERR("Failed to read meta operator: %s, errno=%m", szVGPath);
        return -1;
    }
    if (store.ops.pfnAll(&store.meta, ppHash) < 0) {
        YLOG_ERR("Failed to enum meta from %s", store.meta.szPath);
        return -1;
    }
    return 0;
}
