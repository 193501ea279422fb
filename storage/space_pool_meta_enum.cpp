#include "zelk_pool_meta.h"

#include <memory>

#include "core/internal/log.h"
#include "storage/internal/pool_meta.h"
#include "ylib_hash.h"

namespace {

struct HashFree {
    void operator()(YLIBSZHASH *hash) const { YLIBCSzHashFree(hash); }
};
using HashPtr = std::unique_ptr<YLIBSZHASH, HashFree>;

// A copy of the caller's hash with the same room, so that the store's pairs
// can be set into it without touching the caller's until all of them went
// in. Empty when the copy could not be made.
HashPtr CopyOf(const YLIBSZHASH &hash)
{
    HashPtr copy(YLIBCSzHashAllocEx(hash.nBucket, hash.cbStrArea));
    if (!copy)
        return copy;
    for (int i = 0; i < hash.nBucket; ++i) {
        const YLIBSZHASH_BUCKET &b = hash.bucket[i];
        if (b.key == nullptr)
            continue;
        YLIBSZHASH *raw = copy.release();
        const int rc = YLIBCSzHashSetValue(&raw, b.key, b.value);
        copy.reset(raw);
        if (rc < 0) {
            copy.reset();
            break;
        }
    }
    return copy;
}

} // namespace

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
    // A scan that fails part-way (a short store, a pair that does not fit)
    // must not leave the caller with the pairs read before it.
    HashPtr filled = CopyOf(**ppHash);
    if (!filled) {
        YLOG_ERR("Failed to copy hash for meta of %s", store.meta.szPath);
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    YLIBSZHASH *raw = filled.release();
    const int rc = store.ops.pfnAll(&store.meta, &raw);
    filled.reset(raw);
    if (rc < 0) {
        YLOG_ERR("Failed to enum meta from %s", store.meta.szPath);
        return -1;
    }
    YLIBCSzHashFree(*ppHash);
    *ppHash = filled.release();
    return 0;
}
