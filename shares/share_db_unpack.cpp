/*
 * Turns a stored share value back into a ZELKSHARE whose strings sit in the same block, right
 * behind the struct. The value is checked first, and a refusal there leaves the caller's block
 * untouched. After that the block is reused or grown, cleared and filled, and *ppShare is set to
 * it even when a later step fails.
 */
#include <climits>
#include <cstring>

#include "core/internal/log.h"
#include "shares/share_db.h"
#include "ylib_string.h"
#include "zelk_share.h"

// A stored value is outside input: every offset and length is checked
// before anything is copied, and a value that does not hold together fails
// the read rather than being repaired.
extern "C" int ZELKShareDBUnPack(const void *pValue, size_t cbValue, PZELKSHARE *ppShare)
{
    using namespace zelk::share;
    // Stored offsets count from byte 4 of the value, so an offset equal to kStoredHead means
    // area[0] and kStoredHead + 5 means area[5].
    constexpr size_t kStoredHead = ZELK_SHARE_PACK_HEAD - 4;
    // More than the head means cbArea is at least 1, so reading area[cbArea - 1] below stays
    // inside the value.
    if (pValue == nullptr || ppShare == nullptr || cbValue <= ZELK_SHARE_PACK_HEAD ||
        cbValue > INT_MAX / 2) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto *v = static_cast<const unsigned char *>(pValue);
    uint32_t words[13];
    for (int i = 0; i < 13; ++i)
        words[i] = GetBe32(v + 4 + 4 * i);
    const size_t cbArea = cbValue - ZELK_SHARE_PACK_HEAD;
    const unsigned char *area = v + ZELK_SHARE_PACK_HEAD;
    bool good = GetBe32(v) == 0 && words[10] == cbValue && words[11] >= kStoredHead &&
                words[11] <= cbValue - 4 && area[cbArea - 1] == '\0';
    for (int i = 0; good && i < 6; ++i) {
        const uint32_t off = words[i];
        // This wraps to a huge number when off is below kStoredHead; the first test below rejects
        // that before the result is used.
        const size_t at = off - kStoredHead;
        good = off >= kStoredHead && at < cbArea &&
               std::memchr(area + at, '\0', cbArea - at) != nullptr;
    }
    if (!good) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const size_t need = sizeof(ZELKSHARE) + cbArea;
    void *block = *ppShare;
    size_t capacity = block != nullptr && (*ppShare)->cbAlloc > 0
                          ? static_cast<size_t>((*ppShare)->cbAlloc)
                          : 0;
    if (block != nullptr && capacity == 0) {
        // A block that does not know its size cannot be reused.
        ZELKShareFree(*ppShare);
        block = nullptr;
    }
    if (YLIBCCheckAndRealloc(&block, &capacity, need) != 0) {
        *ppShare = static_cast<PZELKSHARE>(block);
        YLOG_ERR("YLIBCCheckAndRealloc failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    if (capacity > INT_MAX) {
        *ppShare = static_cast<PZELKSHARE>(block);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Nothing of an earlier record stays behind in a reused block.
    std::memset(block, 0, capacity);
    auto *share = static_cast<PZELKSHARE>(block);
    char *strings = static_cast<char *>(block) + sizeof(ZELKSHARE);
    std::memcpy(strings, area, cbArea);
    for (int i = 0; i < 6; ++i)
        share->*kShareStringFields[i] = strings + (words[i] - kStoredHead);
    share->fType = static_cast<int>(words[6]);
    share->browseable = static_cast<int>(words[7]);
    share->ftpDisable = static_cast<int>(words[8]);
    share->flags = words[9];
    share->cbAlloc = static_cast<int>(capacity);
    // words[11] is at most cbValue - 4, so the part added is at most cbArea and cbLen never
    // exceeds need.
    share->cbLen = static_cast<int>(sizeof(ZELKSHARE) + (words[11] - kStoredHead));
    share->lenEncKey = static_cast<int>(words[12]);
    *ppShare = share;
    return 0;
}
