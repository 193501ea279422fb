/*
 * Replaces the value of a key the store already holds and does not add a missing one: 1 means
 * written, 0 not found, -1 failed.
 */
#include "zelk_pool_meta.h"

#include "core/internal/log.h"
#include "storage/internal/pool_meta.h"

using ylib::poolmeta::ScanEnd;

extern "C" int SpacePoolMetaSet(POOL_META *pMeta, const char *szKey, const char *szValue)
{
    if (!ylib::poolmeta::StoreUsable(pMeta))
        return -1;
    if (!ylib::poolmeta::PairFits(szKey, szValue))
        return -1;
    const ScanEnd end = ylib::poolmeta::FindKey(*pMeta, szKey);
    if (end.how == ScanEnd::kFailed)
        return -1;
    if (end.how != ScanEnd::kStopped)
        return 0;
    // The value field starts one field size after the key, so the key and the header's count stay
    // as they are.
    if (!ylib::poolmeta::WriteField(pMeta->fd, end.offset + ZELK_POOL_META_FIELD_SIZE, szValue)) {
        YLOG_ERR("failed to write meta (%s,%s)", szKey, szValue);
        return -1;
    }
    return 1;
}
