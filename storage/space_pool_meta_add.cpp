#include "zelk_pool_meta.h"

#include <cstring>

#include "core/internal/log.h"
#include "storage/internal/pool_meta.h"

using ylib::poolmeta::ScanEnd;
using ylib::poolmeta::Slot;
using ylib::poolmeta::Visit;

extern "C" int SpacePoolMetaAdd(POOL_META *pMeta, const char *szKey, const char *szValue)
{
    if (!ylib::poolmeta::StoreUsable(pMeta))
        return -1;
    // A pair with the free slot's key would be counted but never found.
    if (!ylib::poolmeta::PairFits(szKey, szValue))
        return -1;
    if (std::strcmp(szKey, ZELK_POOL_META_FREE_KEY) == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A free slot ends the scan and takes the pair; a key that stands only
    // after it is not seen, as the store has always behaved.
    bool taken = false;
    const ScanEnd end = ylib::poolmeta::Scan(*pMeta, true, [&](const Slot &slot) {
        taken = std::strcmp(slot.key, szKey) == 0;
        return taken ? Visit::kStop : Visit::kGoOn;
    });
    if (end.how == ScanEnd::kFailed)
        return -1;
    if (taken) {
        YLOG_ERR("meta key exists (%s)", szKey);
        YLIB_SET_ERR(ZELK_POOL_META_ERR);
        return -1;
    }
    if (!ylib::poolmeta::WriteField(pMeta->fd, end.offset, szKey) ||
        !ylib::poolmeta::WriteField(pMeta->fd, end.offset + ZELK_POOL_META_FIELD_SIZE, szValue)) {
        YLOG_ERR("failed to write meta (%s,%s)", szKey, szValue);
        return -1;
    }
    return ylib::poolmeta::StoreCount(*pMeta, pMeta->header.count + 1) ? 0 : -1;
}
