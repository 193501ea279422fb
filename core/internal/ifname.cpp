/*
 * Checks a name by length, then against the two dot names, then byte by byte against fixed ASCII
 * ranges, so the locale has no say.
 */
#include "core/internal/ifname.h"

#include <cstring>

namespace ylib {

bool IfnameSafe(const char *szIfname)
{
    constexpr size_t kMax = 15; // the kernel's name field less its terminator
    if (szIfname == nullptr)
        return false;
    // Looks at 16 bytes at most: a longer name gives 16 and is refused without being read to its
    // end.
    const size_t len = ::strnlen(szIfname, kMax + 1);
    if (len == 0 || len > kMax)
        return false;
    if (std::strcmp(szIfname, ".") == 0 || std::strcmp(szIfname, "..") == 0)
        return false;
    for (size_t i = 0; i < len; ++i) {
        const char c = szIfname[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace ylib
