/*
 * Turns ";," back into ":" and ";;" into ";", the reverse of YLIBCStrEncodeColon, and returns the
 * decoded length. After -1 the output may be partly written and without a zero.
 */
#include <cstring>

#include "core/internal/log.h"
#include "ylib_string.h"

int YLIBCStrDecodeColon(const char *szSrc, char *szDest, int cbDest)
{
    if (!szSrc || !szDest || szSrc == szDest) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::size_t len = std::strlen(szSrc);
    // Measured against the encoded length: ";,;," is refused with cbDest 3, although "::" and its
    // zero would fit.
    if (cbDest < 0 || static_cast<std::size_t>(cbDest) < len) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < len; ++i) {
        char c = szSrc[i];
        if (c == ';') {
            // At the last character this reads the terminating zero, which then counts as a lone
            // ";".
            const char next = szSrc[i + 1];
            if (next == ',')
                c = ':';
            else if (next != ';')
                break; // a lone ";" ends the text
            ++i;
        }
        if (n + 1 >= static_cast<std::size_t>(cbDest)) {
            YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
            return -1;
        }
        szDest[n++] = c;
    }
    // Only an empty source with cbDest 0 fails here; the loop has already kept room for the zero
    // otherwise.
    if (n + 1 > static_cast<std::size_t>(cbDest)) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    szDest[n] = '\0';
    return static_cast<int>(n);
}
