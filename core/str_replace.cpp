/*
 * Replaces the first occurrence of a text, in place or into another buffer. Returns 1 when
 * replaced, -1 on error, and 0 when nothing matched, in which case szOut is not written.
 */
#include <cstdint>
#include <cstring>

#include "core/internal/log.h"
#include "ylib_string.h"

int YLIBCStrReplace(char *szStr, const char *szOld, const char *szNew, char *szOut, int cbSize)
{
    if (!szStr || !szOld || !szNew) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::size_t cbStr = std::strlen(szStr);
    const std::size_t cbOld = std::strlen(szOld);
    const std::size_t cbNew = std::strlen(szNew);
    // Checked before searching, in 64 bits so that no length wraps.
    const std::int64_t need = static_cast<std::int64_t>(cbStr) + static_cast<std::int64_t>(cbNew) -
                              static_cast<std::int64_t>(cbOld) + 1;
    // The size is worked out as if there were a match, so a small cbSize fails even without one.
    // Replacing "-" by "::" in "a-b" needs 3 + 2 - 1 + 1 = 5.
    if (cbSize < need) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    // An empty szOld matches at the start, so szNew is then put in front.
    char *hit = std::strstr(szStr, szOld);
    if (!hit)
        return 0;
    const std::size_t before = static_cast<std::size_t>(hit - szStr);
    const char *rest = hit + cbOld;
    const std::size_t cbRest = cbStr - before - cbOld;
    if (szOut && szOut != szStr) {
        std::memmove(szOut, szStr, before);
        std::memmove(szOut + before + cbNew, rest, cbRest + 1);
        std::memcpy(szOut + before, szNew, cbNew);
    } else {
        // The tail moves first, together with its zero; a longer szNew would otherwise overwrite
        // it.
        std::memmove(hit + cbNew, rest, cbRest + 1);
        std::memcpy(hit, szNew, cbNew);
    }
    return 1;
}
