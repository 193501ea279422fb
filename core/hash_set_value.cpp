/*
 * Adds a key or replaces its value in a hash whose strings lie in its own block. A replacement
 * that fits is written over the old text; otherwise Grow first makes room, which may move the
 * block and change *ppHash, so the slot is looked up again afterwards. The result is the slot's
 * index, or -1 on failure.
 */
#include <cstdint>
#include <cstring>
#include <string>

#include "core/internal/szhash.h"
#include "ylib_hash.h"

namespace {
// Tells whether p points into the hash's block, from the header to the end of the string area. The
// addresses are compared as integers because C++ does not define an order between pointers to
// unrelated objects.
bool InBlock(const YLIBSZHASH *pHash, const char *p)
{
    const auto lo = reinterpret_cast<std::uintptr_t>(pHash);
    const auto hi = reinterpret_cast<std::uintptr_t>(&pHash->bucket[pHash->nBucket]) +
                    static_cast<std::uintptr_t>(pHash->cbStrArea);
    const auto v = reinterpret_cast<std::uintptr_t>(p);
    return v >= lo && v < hi;
}
} // namespace

int YLIBCSzHashSetValue(PYLIBSZHASH *ppHash, const char *szKey, const char *szValue)
{
    namespace sh = ylib::szhash;
    if (!ppHash || !*ppHash || !szKey || !szValue)
        return -1;
    // A key or value taken from this hash must survive the block moving.
    std::string ownKey, ownValue;
    if (InBlock(*ppHash, szKey)) {
        ownKey = szKey;
        szKey = ownKey.c_str();
    }
    if (InBlock(*ppHash, szValue)) {
        ownValue = szValue;
        szValue = ownValue.c_str();
    }
    const std::size_t cbKey = std::strlen(szKey);
    const std::size_t cbValue = std::strlen(szValue);
    bool present = false;
    int slot = sh::FindSlot(*ppHash, szKey, &present);
    if (present) {
        char *stored = (*ppHash)->bucket[slot].value;
        // Room is judged by the present text, not by what was first reserved: "xyz" goes over
        // "abcd" (3 <= 4), but a later "abcd" then finds a length of 3 and takes new space.
        if (cbValue <= std::strlen(stored)) {
            std::memmove(stored, szValue, cbValue + 1);
            return slot;
        }
        if (!sh::Grow(ppHash, static_cast<std::int64_t>(cbValue) + 1))
            return -1;
        slot = sh::Find(*ppHash, szKey);
        (*ppHash)->bucket[slot].value = sh::Store(*ppHash, szValue, cbValue);
        return slot;
    }
    // The 2 is for both terminators: key "ip" with value "eth0" asks for 2 + 4 + 2 = 8 bytes.
    if (!sh::Grow(ppHash, static_cast<std::int64_t>(cbKey) + cbValue + 2))
        return -1;
    slot = sh::FindSlot(*ppHash, szKey, &present);
    if (slot < 0)
        return -1;
    YLIBSZHASH *hash = *ppHash;
    hash->bucket[slot].key = sh::Store(hash, szKey, cbKey);
    hash->bucket[slot].value = sh::Store(hash, szValue, cbValue);
    hash->nItem += 1;
    return slot;
}
