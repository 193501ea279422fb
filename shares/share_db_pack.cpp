#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

// The stored form is the appliance's: a zero word, then the 13 header words
// big-endian with the six string words turned into offsets from the header
// (whose stored size is 52 bytes whatever a pointer's size), then the
// record's string area byte for byte. It is written field by field so that
// every host writes and reads the same bytes.
extern "C" void *ZELKShareDBPack(const ZELKSHARE *pShare, size_t *pcbValue)
{
    using namespace zelk::share;
    constexpr size_t kHead = sizeof(ZELKSHARE);
    if (pShare == nullptr || pcbValue == nullptr || pShare->cbAlloc <= 0 ||
        static_cast<size_t>(pShare->cbAlloc) <= kHead) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    const auto *block = reinterpret_cast<const char *>(pShare);
    const char *area = block + kHead;
    const size_t cbArea = static_cast<size_t>(pShare->cbAlloc) - kHead;
    uint32_t offsets[6];
    for (int i = 0; i < 6; ++i) {
        const char *s = pShare->*kShareStringFields[i];
        // Every string must lie inside the block and end there.
        if (s < area || s >= area + cbArea ||
            std::memchr(s, '\0', static_cast<size_t>(area + cbArea - s)) == nullptr) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return nullptr;
        }
        offsets[i] = static_cast<uint32_t>(ZELK_SHARE_PACK_HEAD - 4 + (s - area));
    }
    const size_t cbValue = ZELK_SHARE_PACK_HEAD + cbArea;
    if (cbValue > 0x7fffffffu) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    auto *value = static_cast<unsigned char *>(std::calloc(1, cbValue));
    if (value == nullptr) {
        YLOG_ERR("errno=%d/%m, malloc failed.\n", errno);
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    size_t cbLen = ZELK_SHARE_PACK_HEAD - 4 + cbArea;
    if (pShare->cbLen > 0 && static_cast<size_t>(pShare->cbLen) >= kHead &&
        static_cast<size_t>(pShare->cbLen) <= static_cast<size_t>(pShare->cbAlloc))
        cbLen = ZELK_SHARE_PACK_HEAD - 4 + (static_cast<size_t>(pShare->cbLen) - kHead);
    const uint32_t words[13] = {
        offsets[0],
        offsets[1],
        offsets[2],
        offsets[3],
        offsets[4],
        offsets[5],
        static_cast<uint32_t>(pShare->fType),
        static_cast<uint32_t>(pShare->browseable),
        static_cast<uint32_t>(pShare->ftpDisable),
        pShare->flags,
        static_cast<uint32_t>(cbValue),
        static_cast<uint32_t>(cbLen),
        static_cast<uint32_t>(pShare->lenEncKey),
    };
    PutBe32(value, 0);
    for (int i = 0; i < 13; ++i)
        PutBe32(value + 4 + 4 * i, words[i]);
    std::memcpy(value + ZELK_SHARE_PACK_HEAD, area, cbArea);
    *pcbValue = cbValue;
    return value;
}
