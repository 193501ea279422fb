#include <cstdint>
#include <cstring>

#include "core/internal/log.h"
#include "core/internal/smb_hash_args.h"
#include "core/internal/md4.h"
#include "ylib_smbhash.h"

namespace {

// UTF-16 units of the password; the last one always stays zero, so at most
// 127 characters are hashed.
constexpr size_t kUnits = 128;

// Decodes one 1- to 3-byte UTF-8 character at s; its byte count, or 0 for
// anything else (4-byte sequences, stray continuation bytes, truncation).
size_t decode_one(const unsigned char *s, uint16_t *unit)
{
    const auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    if (s[0] < 0x80) {
        *unit = s[0];
        return 1;
    }
    if (s[0] >= 0xC0 && s[0] <= 0xDF && cont(s[1])) {
        *unit = static_cast<uint16_t>(((s[0] & 0x1F) << 6) | (s[1] & 0x3F));
        return 2;
    }
    if (s[0] >= 0xE0 && s[0] <= 0xEF && cont(s[1]) && cont(s[2])) {
        *unit = static_cast<uint16_t>(((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) |
                                      (s[2] & 0x3F));
        return 3;
    }
    return 0;
}

}  // namespace

extern "C" int ZELKEncodingSmbMD4Hash(const char *szPassword, unsigned char *pbOut, size_t cbOut)
{
    if (!ylib::smbhash::args_ok(szPassword, pbOut, cbOut))
        return -1;
    // Little-endian UTF-16 of the characters before the first one that is
    // not a valid 1- to 3-byte sequence: the hash then depends only on the
    // password. Its text is never logged.
    uint8_t utf16[2 * kUnits] = {};
    const auto *s = reinterpret_cast<const unsigned char *>(szPassword);
    size_t n = 0;
    while (n < kUnits - 1 && *s != 0) {
        uint16_t unit = 0;
        const size_t len = decode_one(s, &unit);
        if (len == 0) {
            YLOG_ERR("Bad UTF-8 character after [%d]-th character of string", static_cast<int>(n));
            break;
        }
        if (unit == 0)
            break;
        utf16[2 * n] = static_cast<uint8_t>(unit & 0xFF);
        utf16[2 * n + 1] = static_cast<uint8_t>(unit >> 8);
        ++n;
        s += len;
    }
    ylib::md4::digest(utf16, 2 * n, pbOut);
    explicit_bzero(utf16, sizeof utf16);
    return 0;
}
