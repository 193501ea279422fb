/*
 * Appends the meta records of one space to a list. A pool first gives a record for each volume
 * found in its own metadata, then one for itself, so its volumes stand ahead of it; a volume, an
 * iSCSI space or an unused one gives a single record. After a failure the records appended so far
 * stay in the caller's list, and the caller still has to free them.
 */
#include "zelk_space.h"

#include <cstring>
#include <string_view>

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/pool_lv_name.h"
#include "storage/internal/space_owners.h"
#include "zelk_pool_meta.h"

namespace {

using ylib::disk::FormatInto;
using ylib::space::MetaListPtr;

// Takes the record by value: if the push fails it is freed on return, and after a push that worked
// the list owns it.
bool MetaAppend(MetaListPtr meta, SPACE_META **ppMetas)
{
    if (SpaceMetaPush(ppMetas, meta.get()) != 0)
        return false;
    meta.release();
    return true;
}

// One record for each volume the pool's metadata describes.
bool MetaOfPoolVolumes(const char *poolPath, SPACE_META **ppMetas)
{
    ylib::SzHashPtr hash(YLIBCSzHashAlloc(1024));
    if (!hash) {
        YLOG_ERR("failed to alloc hash");
        return false;
    }
    if (ylib::WithBlockAddress(hash, [poolPath](PYLIBSZHASH *pp) {
            return ZELKSpacePoolMetaEnum(poolPath, pp);
        }) != 0) {
        YLOG_ERR("failed to enum pool meta of '%s'", poolPath);
        return false;
    }
    // The hash gives values by key only, so its keys are listed first and each value is looked up
    // in the loop below.
    ylib::SzListPtr keys(YLIBCSzListAlloc(1024));
    if (!keys) {
        YLOG_ERR("failed to alloc list");
        return false;
    }
    if (ylib::WithBlockAddress(keys, [&hash](PYLIBSZLIST *pp) {
            return YLIBCSzHashEnumKey(hash.get(), pp);
        }) < 0) {
        YLOG_ERR("failed to enum key of hash");
        return false;
    }
    for (int i = 0; i < keys->nItem; ++i) {
        const char *key = YLIBCSzListGet(keys.get(), i);
        // The metadata can hold keys other than volumes; only names with the volume prefix make a
        // record.
        if (key == nullptr || !std::string_view(key).starts_with(ylib::poollv::kVolumeLVPrefix))
            continue;
        MetaListPtr meta(SpaceMetaAlloc());
        if (!meta) {
            YLOG_ERR("failed to alloc space meta, errno=%m");
            return false;
        }
        const char *value = YLIBCSzHashGetValue(hash.get(), key);
        // The name is the pool's path and the key, so pool "/dev/vg1" with key K gives
        // "/dev/vg1/K". A text that does not fit costs only this record, since a cut name would
        // point at a different volume. A key without a value gets an empty description.
        if (!FormatInto(meta->szName, sizeof meta->szName, "%s/%s", poolPath, key) ||
            !FormatInto(meta->szDescription, sizeof meta->szDescription, "%s",
                        value != nullptr ? value : "")) {
            YLOG_ERR("meta data of '%s/%s' does not fit its record", poolPath, key);
            continue;
        }
        if (!MetaAppend(std::move(meta), ppMetas))
            return false;
    }
    return true;
}

} // namespace

extern "C" int SpaceMetaCollect(const SPACE_INFO *pSpace, const ZELK_BLOCK *pBlock,
                                SPACE_META **ppMetas)
{
    if (pSpace == nullptr || pBlock == nullptr || ppMetas == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    switch (pSpace->type) {
    case ZELK_SPACE_TYPE_POOL:
        if (!MetaOfPoolVolumes(pSpace->szPath, ppMetas))
            return -1;
        break;
    case ZELK_SPACE_TYPE_VOLUME:
    case ZELK_SPACE_TYPE_ISCSI:
    case ZELK_SPACE_TYPE_UNUSED:
        break;
    // A space of another type has no record to give, which is a success with nothing appended.
    default:
        return 0;
    }
    MetaListPtr meta(SpaceMetaAlloc());
    if (!meta) {
        YLOG_ERR("failed to alloc space meta, errno=%m");
        return -1;
    }
    // The record's fields are as large as the space's and the block's.
    std::memcpy(meta->szName, pSpace->szPath, sizeof meta->szName);
    std::memcpy(meta->szReuseSpaceId, pBlock->szReuseSpaceId, sizeof meta->szReuseSpaceId);
    std::memcpy(meta->szDescription, pBlock->szDescription, sizeof meta->szDescription);
    return MetaAppend(std::move(meta), ppMetas) ? 0 : -1;
}
