/*
 * Copies the pairs of an open store into the caller's hash, one for each slot the scan hands to
 * the visitor.
 */
#include "zelk_pool_meta.h"

#include "core/internal/log.h"
#include "storage/internal/pool_meta.h"

using ylib::poolmeta::ScanEnd;
using ylib::poolmeta::Slot;
using ylib::poolmeta::Visit;

extern "C" int SpacePoolMetaAll(POOL_META *pMeta, PYLIBSZHASH *ppHash)
{
    if (!ylib::poolmeta::StoreUsable(pMeta))
        return -1;
    if (ppHash == nullptr || *ppHash == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    bool stored = true;
    const ScanEnd end = ylib::poolmeta::Scan(*pMeta, false, [&](const Slot &slot) {
        // The hash is passed by address because setting a value may replace it. Pairs set before a
        // failure stay in, which is why ZELKSpacePoolMetaEnum passes a copy.
        stored = YLIBCSzHashSetValue(ppHash, slot.key, slot.value) >= 0;
        if (!stored)
            YLOG_ERR("failed to set meta (%s) into hash", slot.key);
        return stored ? Visit::kGoOn : Visit::kStop;
    });
    // A scan the visitor stopped does not count as failed, so stored must be checked as well.
    return end.how == ScanEnd::kFailed || !stored ? -1 : 0;
}
