/*
 * Allocates a string hash as one zeroed block: header, buckets, then the string area, so that one
 * free releases it all. Zeroing leaves each bucket's key and value null, the state of a bucket
 * that was never used.
 */
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/internal/log.h"
#include "core/internal/szhash.h"
#include "ylib_hash.h"

PYLIBSZHASH YLIBCSzHashAllocEx(int nBucket, int cbStrArea)
{
    // Fewer than two buckets cannot grow (4 x n - 5 would not be larger).
    if (nBucket < 2 || cbStrArea < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    // Summed in 64 bits, so that large arguments cannot overflow an int before the limit is
    // checked.
    const std::int64_t total = YLIB_SZHASH_HEADER_SIZE +
                               static_cast<std::int64_t>(nBucket) * sizeof(YLIBSZHASH_BUCKET) + cbStrArea;
    if (total > std::numeric_limits<int>::max()) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    auto *hash = static_cast<PYLIBSZHASH>(std::calloc(1, static_cast<std::size_t>(total)));
    if (!hash) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    hash->cbStrArea = cbStrArea;
    hash->cbFree = cbStrArea;
    hash->nBucket = nBucket;
    hash->nItem = 0;
    hash->pNextFree = ylib::szhash::StringArea(hash);
    return hash;
}
