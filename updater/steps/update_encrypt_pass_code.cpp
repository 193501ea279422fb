#include <cstring>
#include <string.h>
#include <vector>

#include "core/internal/log.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_cipher.h"

namespace {

// Wipes the bytes of a pass code once they are no longer needed.
struct Wiped {
    std::vector<unsigned char> bytes;
    explicit Wiped(size_t n) : bytes(n, 0) {}
    ~Wiped() { explicit_bzero(bytes.data(), bytes.size()); }
};

constexpr size_t kMaxDecoded = 768;

}  // namespace

// The stored text is Base64 of cipher text, which may hold zero bytes:
// every length below comes from the decoder, never from strlen.
extern "C" int UpdateEncryptPassCode(const char *szText, int cchText, char **pszNew)
{
    if (szText == nullptr || pszNew == nullptr || cchText < 0) return -1;
    Wiped decoded(static_cast<size_t>(cchText) + 1);
    size_t cbDecoded = decoded.bytes.size();
    if (!ZELKEncodingBase64Decode(szText, static_cast<size_t>(cchText), decoded.bytes.data(),
                                  &cbDecoded)) {
        STEP_LOG("Failed to decode old pass code");
        return -1;
    }
    if (cbDecoded > kMaxDecoded) {
        syslog(LOG_ERR, "%s %s(%d): lenDecodePass is not enough!!", "updater_lib",
               "UpdateEncryptPassCode", __LINE__);
        return -1;
    }
    Wiped plain(kMaxDecoded + 1);
    size_t cbPlain = plain.bytes.size();
    int result = -1;
    if (ZELKBufCrypt(decoded.bytes.data(), cbDecoded, plain.bytes.data(), &cbPlain) != 0) {
        STEP_LOG("Failed to decrypt old pass code");
    } else {
        Wiped cipher(kMaxDecoded + 1);
        size_t cbCipher = cipher.bytes.size();
        if (ZELKBufEncrypt(plain.bytes.data(), cbPlain, cipher.bytes.data(), &cbCipher) != 0) {
            STEP_LOG("Failed to encrypt new pass code");
        } else if (char *encoded = SzBase64EncodeBuf(cipher.bytes.data(), cbCipher);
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
