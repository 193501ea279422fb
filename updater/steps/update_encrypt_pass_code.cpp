/*
 * Re-encrypts a stored pass code in four stages: Base64 decoding, ZELKBufCrypt to get the plain
 * text, ZELKBufEncrypt, and Base64 encoding again. Each stage passes its buffer and byte count to
 * the next, and the first failure ends the chain with -1.
 */
#include <cstring>
#include <vector>

#include "core/internal/log.h"
#include "core/internal/secret_buffer.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_cipher.h"

namespace {

constexpr size_t kMaxDecoded = 768;

}  // namespace

// The stored text is Base64 of cipher text, which may hold zero bytes:
// every length below comes from the decoder, never from strlen.
extern "C" int UpdateEncryptPassCode(const char *szText, int cchText, char **pszNew)
{
    if (szText == nullptr || pszNew == nullptr || cchText < 0) return -1;
    // Base64 turns four characters into at most three bytes, so the text's own length is room
    // enough; the extra byte keeps the buffer non-empty when cchText is 0.
    std::vector<unsigned char> decoded(static_cast<size_t>(cchText) + 1);
    const ylib::Wiper wipeDecoded(decoded);
    // Goes in as the capacity and comes back as the number of bytes decoded.
    size_t cbDecoded = decoded.size();
    if (!ZELKEncodingBase64Decode(szText, static_cast<size_t>(cchText), decoded.data(),
                                  &cbDecoded)) {
        STEP_LOG("Failed to decode old pass code");
        return -1;
    }
    // 1024 unpadded characters decode to exactly 768 bytes and still pass.
    if (cbDecoded > kMaxDecoded) {
        syslog(LOG_ERR, "%s %s(%d): lenDecodePass is not enough!!", "updater_lib",
               "UpdateEncryptPassCode", __LINE__);
        return -1;
    }
    std::vector<unsigned char> plain(kMaxDecoded + 1);
    const ylib::Wiper wipePlain(plain);
    size_t cbPlain = plain.size();
    // Stays -1 until the last stage succeeds; *pszNew is written only then, so a failure leaves
    // the caller's pointer as it was.
    int result = -1;
    if (ZELKBufCrypt(decoded.data(), cbDecoded, plain.data(), &cbPlain) != 0) {
        STEP_LOG("Failed to decrypt old pass code");
    } else {
        std::vector<unsigned char> cipher(kMaxDecoded + 1);
        const ylib::Wiper wipeCipher(cipher);
        size_t cbCipher = cipher.size();
        if (ZELKBufEncrypt(plain.data(), cbPlain, cipher.data(), &cbCipher) != 0) {
            STEP_LOG("Failed to encrypt new pass code");
        } else if (char *encoded = SzBase64EncodeBuf(cipher.data(), cbCipher);
                   encoded == nullptr) {
            STEP_LOG("Failed to encode new pass code");
        } else {
            *pszNew = encoded;
            result = 0;
        }
    }
    STEP_LOG_ERR_COLON("UpdateEncryptPassCode", result);
    return result;
}
