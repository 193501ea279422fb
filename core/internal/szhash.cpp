/*
 * Keeps a string-to-string hash table in one block: a header, the buckets, then an area holding
 * copies of the keys and values. A bucket with a key is in use, one with only a value was removed,
 * and one with neither is empty; both lookups depend on telling these apart. Room is taken from
 * the string area front to back, so Grow has to make enough of it before Store copies anything in.
 */
#include "core/internal/szhash.h"

#include <cstring>
#include <limits>

#include "core/internal/log.h"

namespace ylib::szhash {

std::uint32_t KeySum(const char *szKey)
{
    const auto *p = reinterpret_cast<const unsigned char *>(szKey);
    const std::size_t len = std::strlen(szKey);
    std::uint32_t sum = 0;
    // Adds the key up as big-endian 4-byte words, the last padded with zeros, wrapping at 32 bits:
    // "abcde" gives 0x61626364 + 0x65000000 = 0xC6626364.
    for (std::size_t i = 0; i < len; i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::uint32_t byte = i + k < len ? p[i + k] : 0;
            word |= byte << (24 - 8 * k);
        }
        sum += word;
    }
    return sum;
}

int HomeBucket(const char *szKey, int nBucket)
{
    return static_cast<int>(KeySum(szKey) % static_cast<std::uint32_t>(nBucket));
}

char *StringArea(YLIBSZHASH *pHash) { return reinterpret_cast<char *>(&pHash->bucket[pHash->nBucket]); }

int Find(const YLIBSZHASH *pHash, const char *szKey)
{
    const int n = pHash->nBucket;
    const int home = HomeBucket(szKey, n);
    // Linear probing that wraps at the last bucket; the limit of n steps ends the search in a
    // table with no empty bucket.
    for (int step = 0; step < n; ++step) {
        const int i = (home + step) % n;
        const YLIBSZHASH_BUCKET &b = pHash->bucket[i];
        if (b.key) {
            if (std::strcmp(b.key, szKey) == 0)
                return i;
        } else if (!b.value) {
            return -1; // an empty bucket ends the probe; a removed one does not
        }
    }
    return -1;
}

int FindSlot(const YLIBSZHASH *pHash, const char *szKey, bool *present)
{
    *present = false;
    const int n = pHash->nBucket;
    const int home = HomeBucket(szKey, n);
    const YLIBSZHASH_BUCKET &h = pHash->bucket[home];
    if (!h.key && !h.value)
        return home;
    if (h.key && std::strcmp(h.key, szKey) == 0) {
        *present = true;
        return home;
    }
    // A removed home bucket is not reused: the probe goes on past it.
    int firstFree = -1;
    for (int step = 1; step < n; ++step) {
        const int i = (home + step) % n;
        const YLIBSZHASH_BUCKET &b = pHash->bucket[i];
        if (b.key) {
            if (std::strcmp(b.key, szKey) == 0) {
                *present = true;
                return i;
            }
            continue;
        }
        // The first free bucket is only remembered, because the key may still sit beyond a removed
        // one; only an empty bucket proves it absent.
        if (firstFree < 0)
            firstFree = i;
        if (!b.value)
            break;
    }
    return firstFree;
}

char *Store(YLIBSZHASH *pHash, const char *sz, std::size_t len)
{
    // Nothing is checked here: the caller must have len + 1 bytes free.
    char *at = pHash->pNextFree;
    std::memcpy(at, sz, len);
    at[len] = '\0';
    pHash->pNextFree += len + 1;
    pHash->cbFree -= static_cast<int>(len + 1);
    return at;
}

bool Grow(PYLIBSZHASH *ppHash, std::int64_t need)
{
    YLIBSZHASH *old = *ppHash;
    const std::int64_t n = old->nBucket;
    const std::int64_t m = old->nItem;
    std::int64_t nNew = n;
    std::int64_t cbNew = old->cbStrArea;
    bool rebuild = false;
    // Counted in single precision, as the stored tables were always grown.
    if (static_cast<float>(n - m) / static_cast<float>(n) < 0.25f) {
        // Under a quarter of the buckets free: 8 items in 10 leave 0.2, so the table goes to 35
        // buckets; 7 items leave 0.3 and it stays.
        nNew = 4 * n - 5;
        rebuild = true;
    }
    if (old->cbFree <= need) {
        const std::int64_t a =
            m == 0 ? need : static_cast<std::int64_t>(static_cast<float>(old->cbStrArea) / static_cast<float>(m));
        // Allows each unused bucket the average area per item: 1000 bytes, 5 items in 10 buckets
        // and a need of 50 give 1000 + 5 * 200 + 50 = 2050.
        cbNew = old->cbStrArea + (n - m) * a + need;
        rebuild = true;
    }
    if (!rebuild)
        return true;
    // A table that would not fit the block's size fields is refused.
    const std::int64_t total = YLIB_SZHASH_HEADER_SIZE +
                               nNew * static_cast<std::int64_t>(sizeof(YLIBSZHASH_BUCKET)) + cbNew;
    if (nNew > std::numeric_limits<int>::max() || cbNew > std::numeric_limits<int>::max() ||
        total > std::numeric_limits<int>::max()) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    PYLIBSZHASH grown = YLIBCSzHashAllocEx(static_cast<int>(nNew), static_cast<int>(cbNew));
    if (!grown)
        return false;
    // Old bucket order decides who gets a contested slot in the new table.
    for (int i = 0; i < old->nBucket; ++i) {
        const YLIBSZHASH_BUCKET &b = old->bucket[i];
        if (!b.key)
            continue;
        bool present = false;
        const int slot = FindSlot(grown, b.key, &present);
        // Only live entries are copied, so the space of removed strings is won back.
        grown->bucket[slot].key = Store(grown, b.key, std::strlen(b.key));
        grown->bucket[slot].value = Store(grown, b.value, std::strlen(b.value));
        grown->nItem += 1;
    }
    // Pointers into the old block end here, so callers must reread *ppHash; on the failure returns
    // above, the old table is still in place.
    YLIBCSzHashFree(old);
    *ppHash = grown;
    return true;
}

} // namespace ylib::szhash
