#include <array>
#include <cstdint>

#include "core/internal/base64.h"
#include "ylib_cipher.h"

namespace {

constexpr int8_t kInvalid = -1;

// Character to six-bit value, built from the alphabet on first use; every
// byte outside the 64 characters is invalid.
const std::array<int8_t, 256> &decode_table()
{
    static const std::array<int8_t, 256> table = [] {
        std::array<int8_t, 256> t;
        t.fill(kInvalid);
        for (int i = 0; i < 64; ++i)
            t[static_cast<uint8_t>(ylib::kBase64Alphabet[i])] = static_cast<int8_t>(i);
        return t;
    }();
    return table;
}

}  // namespace

extern "C" int ZELKEncodingBase64Decode(const char *szText, size_t cchText, void *pOut,
                                        size_t *pcbOut)
{
    if (szText == nullptr || pOut == nullptr || pcbOut == nullptr)
        return 0;
    const auto &table = decode_table();
    auto *out = static_cast<uint8_t *>(pOut);
    const size_t capacity = *pcbOut;
    size_t written = 0;
    size_t pos = 0;
    bool complete = true;

    while (cchText - pos >= 2) {
        const size_t left = cchText - pos;
        const bool whole = left >= 4;
        const bool last = left <= 4;
        const auto ch = [&](size_t k) { return static_cast<uint8_t>(szText[pos + k]); };
        const int8_t a = table[ch(0)];
        const int8_t b = table[ch(1)];
        if (a == kInvalid || b == kInvalid) {
            complete = false;
            break;
        }
        // How many of the group's characters carry data (2, 3 or 4).
        size_t chars = whole ? 4 : left;
        int8_t c = 0, d = 0;
        if (chars >= 3) {
            if (ch(2) == '=') {
                // "=" in the third place needs "=" in the fourth, and only
                // the last group of the text may carry padding.
                if (!whole || ch(3) != '=' || !last) {
                    complete = false;
                    break;
                }
                chars = 2;
            } else if ((c = table[ch(2)]) == kInvalid) {
                complete = false;
                break;
            }
        }
        if (chars == 4) {
            if (ch(3) == '=') {
                if (!last) {
                    complete = false;
                    break;
                }
                chars = 3;
            } else if ((d = table[ch(3)]) == kInvalid) {
                complete = false;
                break;
            }
        }
        const uint32_t bits = (static_cast<uint32_t>(a) << 18) | (static_cast<uint32_t>(b) << 12) |
                              (static_cast<uint32_t>(c) << 6) | static_cast<uint32_t>(d);
        const uint8_t bytes[3] = {static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
                                  static_cast<uint8_t>(bits)};
        const size_t n = chars - 1;
        for (size_t k = 0; k < n; ++k) {
            if (written == capacity) {
                complete = false;
                break;
            }
            out[written++] = bytes[k];
        }
        if (!complete)
            break;
        if (!whole) {
            // A short last group still gives its bytes but is no whole text.
            complete = false;
            break;
        }
        pos += 4;
    }
    if (pos != cchText)
        complete = false;
    *pcbOut = written;
    return complete ? 1 : 0;
}
