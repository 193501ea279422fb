#include <cstdlib>
#include <cstring>
#include <memory>
#include <string.h>

#include "core/internal/log.h"
#include "ylib_cipher.h"
#include "zelk_backup.h"

namespace {

// A buffer that holds a password: wiped before it is freed.
struct WipedBuffer {
    explicit WipedBuffer(std::size_t n) : size(n), bytes(std::make_unique<unsigned char[]>(n + 1)) {}
    ~WipedBuffer() { explicit_bzero(bytes.get(), size + 1); }
    WipedBuffer(const WipedBuffer &) = delete;
    WipedBuffer &operator=(const WipedBuffer &) = delete;
    std::size_t size;
    std::unique_ptr<unsigned char[]> bytes;
};

} // namespace

char *ZELKNetBkpPassDecode(const char *szStored)
{
    if (szStored == nullptr)
        return nullptr;
    const std::size_t len = std::strlen(szStored);
    WipedBuffer decoded(len);
    std::size_t cbDecoded = len;
    const unsigned char *source = reinterpret_cast<const unsigned char *>(szStored);
    std::size_t cbSource = len;
    // Text that is not Base64 as a whole is taken as the enciphered bytes
    // themselves.
    if (len > 0 && ZELKEncodingBase64Decode(szStored, len, decoded.bytes.get(), &cbDecoded) == 1) {
        source = decoded.bytes.get();
        cbSource = cbDecoded;
    }
    WipedBuffer plain(cbSource);
    std::size_t cbPlain = cbSource;
    if (cbSource > 0 && ZELKBufDecrypt(source, cbSource, plain.bytes.get(), &cbPlain) != 0)
        return nullptr;
    char *out = static_cast<char *>(std::malloc(cbPlain + 1));
    if (out == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    std::memcpy(out, plain.bytes.get(), cbPlain);
    out[cbPlain] = '\0';
    return out;
}
