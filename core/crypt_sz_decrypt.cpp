/*
 * Turns Base64 text back into plain text in the caller's buffer: the text is decoded into a
 * temporary buffer, then deciphered from there.
 */
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/internal/log.h"
#include "core/internal/secret_buffer.h"
#include "ylib_cipher.h"

extern "C" char *YLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, size_t cbPlain)
{
    YLIB_CHECK_ARG(((void *)0) != szEncrypted, nullptr);
    YLIB_CHECK_ARG(NULL != szPlain, nullptr);
    const size_t len = std::strlen(szEncrypted);
    // Three bytes per started group of four characters, and a terminator.
    if (cbPlain < 3 * ((len + 3) / 4) + 1) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return nullptr;
    }
    const ylib::SecretBuffer decoded(len + 1);
    if (!decoded) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    size_t cbDecoded = len + 1;
    // Incomplete or malformed text returns 0 even if some bytes were decoded, so no partial result
    // is deciphered.
    if (!ZELKEncodingBase64Decode(szEncrypted, len, decoded.Get(), &cbDecoded)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return nullptr;
    }
    // The full capacity goes in, not the decoded count.
    size_t cb = cbPlain;
    if (ZELKBufDecrypt(decoded.Get(), cbDecoded, szPlain, &cb) != 0)
        return nullptr;
    return szPlain;
}
