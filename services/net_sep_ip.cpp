#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/internal/log.h"
#include "zelk_net.h"

namespace {

// Longest address text taken: a longer one is refused whole, never cut to
// a prefix that might read as an address of its own.
constexpr size_t kSepIpTextMax = 31;

} // namespace

int ZELKNetSepIP(const char *szIP, int parts[4])
{
    if (szIP == nullptr || parts == nullptr || std::strlen(szIP) > kSepIpTextMax) {
        YLIB_SET_ERR(ZELK_ERR_NET_BAD_ADDR);
        return 0;
    }
    const char *at = szIP;
    for (int i = 0; i < 4; ++i) {
        char *end = nullptr;
        errno = 0;
        const long value = std::strtol(at, &end, 0);
        // A part needs digits of its own ("1..2.3" has an empty part) and
        // must fit an int (a huge number must not wrap into a small one).
        const bool digits = end != at;
        const bool fits = errno == 0 && value >= INT_MIN && value <= INT_MAX;
        const char wanted = i < 3 ? '.' : '\0';
        if (!digits || !fits || *end != wanted) {
            if (digits && fits)
                parts[i] = static_cast<int>(value);
            YLIB_SET_ERR(ZELK_ERR_NET_BAD_ADDR);
            return i;
        }
        parts[i] = static_cast<int>(value);
        at = end + 1;
    }
    return 4;
}
