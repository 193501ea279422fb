/*
 * Removes a pair by writing the free key over its key field and then lowering the count in the
 * header. Returns 1 when a pair was removed, 0 when the key was not found and -1 on failure.
 */
#include "zelk_pool_meta.h"

#include "core/internal/log.h"
#include "storage/internal/pool_meta.h"

using ylib::poolmeta::ScanEnd;

extern "C" int SpacePoolMetaRemove(POOL_META *pMeta, const char *szKey)
{
    if (!ylib::poolmeta::StoreUsable(pMeta))
        return -1;
    if (szKey == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const ScanEnd end = ylib::poolmeta::FindKey(*pMeta, szKey);
    if (end.how == ScanEnd::kFailed)
        return -1;
    if (end.how != ScanEnd::kStopped)
        return 0;
    // The value field stays as it was: a free slot is known by its key.
    if (!ylib::poolmeta::WriteField(pMeta->fd, end.offset, ZELK_POOL_META_FREE_KEY)) {
        YLOG_ERR("failed to delete meta (%s)", szKey);
        return -1;
    }
    // The slot is freed first: if storing the count fails, the call gives -1 although the pair is
    // already gone.
    return ylib::poolmeta::StoreCount(*pMeta, pMeta->header.count - 1) ? 1 : -1;
}
