#include <cstdlib>
#include <cstring>
#include <string.h>

#include "core/internal/log.h"
#include "core/internal/secret_buffer.h"
#include "ylib_cipher.h"
#include "zelk_backup.h"

namespace {

unsigned char *BytesOf(const ylib::SecretBuffer &buffer)
{
    return reinterpret_cast<unsigned char *>(buffer.Get());
}

} // namespace

char *ZELKNetBkpPassDecode(const char *szStored)
{
    if (szStored == nullptr)
        return nullptr;
    const std::size_t len = std::strlen(szStored);
    // Both buffers hold the password, or a form of it the built-in key
    // turns back into it.
    ylib::SecretBuffer decoded(len + 1);
    if (!decoded) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    std::size_t cbDecoded = len;
    const unsigned char *source = reinterpret_cast<const unsigned char *>(szStored);
    std::size_t cbSource = len;
    // Text that is not Base64 as a whole is taken as the enciphered bytes
    // themselves.
    if (len > 0 && ZELKEncodingBase64Decode(szStored, len, BytesOf(decoded), &cbDecoded) == 1) {
        source = BytesOf(decoded);
        cbSource = cbDecoded;
    }
    ylib::SecretBuffer plain(cbSource + 1);
    if (!plain) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    std::size_t cbPlain = cbSource;
    if (cbSource > 0 && ZELKBufDecrypt(source, cbSource, BytesOf(plain), &cbPlain) != 0)
        return nullptr;
    char *out = static_cast<char *>(std::malloc(cbPlain + 1));
    if (out == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    std::memcpy(out, BytesOf(plain), cbPlain);
    out[cbPlain] = '\0';
    return out;
}
