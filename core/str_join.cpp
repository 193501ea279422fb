/*
 * Joins the non-null strings of an array into one heap buffer, with a separator between them. A
 * first pass adds up the lengths, the buffer is enlarged if needed, and a second pass copies. The
 * buffer stays the caller's and may move, so it must come from the malloc family.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/internal/log.h"
#include "ylib_mem.h"
#include "ylib_string.h"

int YLIBStrJoin(const char *const *rgszStr, int nStr, const char *szSep, char **pszBuf, int *pcbBuf)
{
    // A null *pszBuf asks for a new buffer and *pcbBuf is then ignored; a given buffer needs a
    // positive size.
    if (!rgszStr || nStr <= 0 || !szSep || !pszBuf || !pcbBuf || (*pszBuf && *pcbBuf <= 0)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        YLOG_ERR("Bad parameters!!");
        return -1;
    }
    const std::size_t cbSep = std::strlen(szSep);
    std::int64_t total = 0;
    for (int i = 0; i < nStr; ++i) {
        if (rgszStr[i])
            total += static_cast<std::int64_t>(std::strlen(rgszStr[i]) + cbSep);
    }
    // Zero means that every entry is null, or empty with an empty separator.
    if (total == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        YLOG_ERR("The input array is empty!!");
        return -1;
    }
    if (total + 1 > std::numeric_limits<int>::max()) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        YLOG_ERR("Bad parameters!!");
        return -1;
    }
    // The sum includes a separator after the last entry: "a" and "bc" with "," need 2 + 3 + 1 = 6,
    // though "a,bc" takes 5.
    const int need = static_cast<int>(total + 1);
    if (!*pszBuf || *pcbBuf < need) {
        // A given buffer is enlarged; reallocf releases it when that fails.
        *pszBuf = static_cast<char *>(reallocf(*pszBuf, static_cast<std::size_t>(need)));
        if (!*pszBuf) {
            *pcbBuf = 0;
            YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
            YLOG_ERR("Out of memory!!");
            return -1;
        }
        *pcbBuf = need;
    }
    char *out = *pszBuf;
    // No entry may point into the output buffer, since it is cleared before the copying starts.
    std::memset(out, 0, static_cast<std::size_t>(*pcbBuf));
    std::size_t n = 0;
    for (int i = 0; i < nStr; ++i) {
        if (!rgszStr[i])
            continue;
        const std::size_t len = std::strlen(rgszStr[i]);
        std::memcpy(out + n, rgszStr[i], len);
        std::memcpy(out + n + len, szSep, cbSep);
        n += len + cbSep;
    }
    // Cuts off the last separator: "a,bc," has n = 5, so the zero goes to index 4.
    out[n - cbSep] = '\0';
    return 0;
}
