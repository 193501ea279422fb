/*
 * Rewrites a text so that it holds no colon: ":" becomes ";," and ";" becomes ";;". Returns the
 * length written, without the zero.
 */
#include <cstddef>

#include "core/internal/log.h"
#include "ylib_string.h"

int YLIBCStrEncodeColon(const char *szSrc, char *szDest, int cbDest)
{
    if (!szSrc || !szDest || szSrc == szDest) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::ptrdiff_t n = 0;
    for (const char *p = szSrc; *p; ++p) {
        const char *esc = *p == ':' ? ";," : (*p == ';' ? ";;" : nullptr);
        const std::ptrdiff_t w = esc ? 2 : 1;
        // An escape is written whole or not at all, with a byte kept for the zero: "a:" takes 1 +
        // 2 + 1 = 4 bytes.
        if (n + w + 1 > cbDest) {
            YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
            return -1;
        }
        if (esc) {
            szDest[n] = esc[0];
            szDest[n + 1] = esc[1];
        } else {
            szDest[n] = *p;
        }
        n += w;
    }
    // Needed for an empty source, which never enters the loop.
    if (n + 1 > cbDest) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    szDest[n] = '\0';
    return static_cast<int>(n);
}
