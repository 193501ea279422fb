/*
 * Hands a text to ZELKBufCrypt once the pointers are checked and the output is known to be longer
 * than the text.
 */
#include <cstring>
#include <syslog.h>

#include "core/internal/log.h"
#include "ylib_cipher.h"

extern "C" int ZELKStrCrypt(const char *szText, char *szOut, size_t cbOut)
{
    if (szText == nullptr || szOut == nullptr) {
        syslog(LOG_ERR, "%s %s(%d): wrong parameters", __FILE_NAME__, "ZELKStrCrypt", __LINE__);
        return -1;
    }
    const size_t len = std::strlen(szText);
    // Equal sizes are refused as well: a text of 16 bytes needs cbOut of at least 17.
    if (len >= cbOut) {
        syslog(LOG_ERR, "%s %s(%d): iLen is not enough!!", __FILE_NAME__, "ZELKStrCrypt",
               __LINE__);
        return -1;
    }
    size_t cb = cbOut;
    return ZELKBufCrypt(szText, len, szOut, &cb);
}
