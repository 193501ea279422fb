/*
 * Lowercases a text one byte at a time with tolower, in place or into a given buffer, so the
 * result follows the current C locale.
 */
#include <cctype>
#include <cstring>

#include "core/internal/log.h"
#include "ylib_string.h"

char *YLIBCStrCaseLower(char *szStr, int /*unused*/, char *szOut, int cbOut)
{
    if (!szStr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    const std::size_t len = std::strlen(szStr);
    char *dest = szStr;
    if (szOut) {
        if (cbOut < 0 || static_cast<std::size_t>(cbOut) < len + 1) {
            YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
            return nullptr;
        }
        dest = szOut;
    }
    // Running up to and including len copies the terminating zero too. The unsigned cast matters
    // because tolower is undefined for negative values other than EOF.
    for (std::size_t i = 0; i <= len; ++i)
        dest[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(szStr[i])));
    return dest;
}
