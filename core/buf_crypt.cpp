#include <cstdint>
#include <cstring>
#include <syslog.h>

#include "core/internal/log.h"
#include "core/internal/string_cipher.h"
#include "ylib_cipher.h"
#include "ylib_error.h"

extern "C" int ZELKBufCrypt(const void *pSrc, size_t cbSrc, void *pOut, size_t *pcbOut)
{
    if (pSrc == nullptr || pOut == nullptr || pcbOut == nullptr) {
        syslog(LOG_ERR, "%s %s(%d): wrong parameters", __FILE_NAME__, "ZELKBufCrypt", __LINE__);
        return -1;
    }
    if (*pcbOut < cbSrc) {
        syslog(LOG_ERR, "%s %s(%d): iLen is not enough!!", __FILE_NAME__, "ZELKBufCrypt",
               __LINE__);
        return -1;
    }
    const ylib::rotor::Tables *tables = ylib::cipher::tables();
    if (tables == nullptr) {
        YLIBCErrorSet(YLIB_ERR_GENERIC, __FILE_NAME__, __LINE__);
        return -1;
    }
    // Transform first and clear the rest after, so that a source that is the
    // output buffer itself is not wiped before it is read.
    auto *out = static_cast<uint8_t *>(pOut);
    ylib::rotor::apply(*tables, static_cast<const uint8_t *>(pSrc), out, cbSrc);
    std::memset(out + cbSrc, 0, *pcbOut - cbSrc);
    *pcbOut = cbSrc;
    return 0;
}
