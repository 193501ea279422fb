#include <cstdint>
#include <cstring>

#include "core/internal/base64.h"
#include "ylib_cipher.h"

extern "C" int ZELKEncodingBase64Encode(const void *pSrc, size_t cbSrc, char *szOut, size_t cbOut,
                                        int blStopAtZero)
{
    if (pSrc == nullptr || szOut == nullptr)
        return 0;
    std::memset(szOut, 0, cbOut);
    const auto *src = static_cast<const uint8_t *>(pSrc);
    size_t in = 0;
    size_t out = 0;
    // Each group of up to three bytes needs four characters, and the text
    // its terminator; a group that would not fit is left out whole.
    while (in < cbSrc && !(blStopAtZero && src[in] == 0) && out + 5 <= cbOut) {
        const size_t n = cbSrc - in < 3 ? cbSrc - in : 3;
        uint32_t bits = static_cast<uint32_t>(src[in]) << 16;
        if (n > 1)
            bits |= static_cast<uint32_t>(src[in + 1]) << 8;
        if (n > 2)
            bits |= src[in + 2];
        szOut[out++] = ylib::kBase64Alphabet[(bits >> 18) & 0x3F];
        szOut[out++] = ylib::kBase64Alphabet[(bits >> 12) & 0x3F];
        szOut[out++] = n > 1 ? ylib::kBase64Alphabet[(bits >> 6) & 0x3F] : '=';
        szOut[out++] = n > 2 ? ylib::kBase64Alphabet[bits & 0x3F] : '=';
        in += n;
    }
    return 1;
}
