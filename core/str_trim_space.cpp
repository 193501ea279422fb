/*
 * Trims white space from both ends, then takes off one pair of enclosing double quotes. Writes in
 * place or to szOut, which must have room for the result and its zero, and returns the new length.
 */
#include <cstdint>
#include <cstring>

#include "core/internal/log.h"
#include "ylib_string.h"

namespace {
bool IsTrimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
} // namespace

int YLIBCStrTrimSpace(char *szStr, char *szOut)
{
    if (!szStr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::size_t len = std::strlen(szStr);
    if (!szOut)
        szOut = szStr;
    // An output that starts inside the text (after its first byte) would be
    // overwritten before it is read.
    const auto s = reinterpret_cast<std::uintptr_t>(szStr);
    const auto o = reinterpret_cast<std::uintptr_t>(szOut);
    if (o > s && o <= s + len) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *begin = szStr;
    while (IsTrimmedSpace(*begin))
        ++begin;
    const char *end = szStr + len;
    // Stopping at begin makes a text of nothing but spaces come out empty.
    while (end > begin && IsTrimmedSpace(end[-1]))
        --end;
    // Spaces inside the quotes stay, as nothing is trimmed afterwards. The length test keeps a
    // single quote mark from counting as both ends.
    if (end - begin > 1 && *begin == '"' && end[-1] == '"') {
        ++begin;
        --end;
    }
    const std::size_t n = static_cast<std::size_t>(end - begin);
    std::memmove(szOut, begin, n);
    szOut[n] = '\0';
    return static_cast<int>(n);
}
