/*
 * Enciphers a string into a temporary buffer and writes the result as Base64 text, which is safe
 * to hold as a C string. Five characters need 4 * 2 + 1 = 9 bytes of output.
 */
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/internal/log.h"
#include "core/internal/secret_buffer.h"
#include "ylib_cipher.h"

extern "C" char *YLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, size_t cbEncrypted)
{
    YLIB_CHECK_ARG(((void *)0) != szPlain, nullptr);
    YLIB_CHECK_ARG(NULL != szEncrypted, nullptr);
    const size_t len = std::strlen(szPlain);
    // The Base64 text and its terminator.
    if (cbEncrypted < 4 * ((len + 2) / 3) + 1) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return nullptr;
    }
    const ylib::SecretBuffer enciphered(len + 1);
    if (!enciphered) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    size_t cb = len + 1;
    if (ZELKBufEncrypt(szPlain, len, enciphered.Get(), &cb) != 0)
        return nullptr;
    // Enciphered bytes may include zeros, so the length is explicit and stopping at zero is off.
    if (!ZELKEncodingBase64Encode(enciphered.Get(), len, szEncrypted, cbEncrypted, 0))
        return nullptr;
    return szEncrypted;
}
