#include <cstdint>
#include <cstring>
#include <strings.h>

#include "core/internal/des.h"
#include "core/internal/log.h"
#include "core/internal/secret_buffer.h"
#include "core/internal/smb_hash_args.h"
#include "ylib_info.h"
#include "ylib_smbhash.h"
#include "ylib_unicode.h"

namespace {

// Preparation buffers: the upper-cased and the converted password each hold
// at most 127 bytes and their zero.
constexpr int kPrepared = 128;
constexpr size_t kKeyBytes = 14;
constexpr uint8_t kLmConstant[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};

// A buffer of password text, cleared whatever path leaves.
struct Wiped {
    char text[kPrepared] = {};
    ~Wiped() { ylib::Wipe(text); }
};

}  // namespace

extern "C" int ZELKEncodingSmbLMHash(const char *szPassword, unsigned char *pbOut, size_t cbOut)
{
    if (!ylib::smbhash::args_ok(szPassword, pbOut, cbOut))
        return -1;
    // A non-empty text that comes back empty did not fit.
    Wiped upper;
    if (YLIBCUnicodeUTF8StrUpper(szPassword, upper.text, kPrepared) < 0 ||
        (szPassword[0] != '\0' && upper.text[0] == '\0'))
        return -1;
    int codePage = 0;
    if (YLIBCINFOGetCodePage(YLIB_CP_KIND_WIN, &codePage) != 0)
        return -1;
    Wiped converted;
    if (YLIBCUnicodeStrUTF8ToCP(codePage, upper.text, converted.text, kPrepared) < 0 ||
        (upper.text[0] != '\0' && converted.text[0] == '\0'))
        return -1;

    // Cut (even inside a multi-byte character) or padded to 14 bytes.
    Wiped key;
    const size_t len = std::strlen(converted.text);
    std::memcpy(key.text, converted.text, len < kKeyBytes ? len : kKeyBytes);
    uint8_t des_key[8];
    ylib::des::expand_key7(reinterpret_cast<const uint8_t *>(key.text), des_key);
    ylib::des::encrypt_block(des_key, kLmConstant, pbOut);
    ylib::des::expand_key7(reinterpret_cast<const uint8_t *>(key.text) + 7, des_key);
    ylib::des::encrypt_block(des_key, kLmConstant, pbOut + 8);
    ylib::Wipe(des_key);
    return 0;
}
