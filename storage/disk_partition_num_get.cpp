#include "zelk_disk.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/internal/log.h"

// The name part is everything before the first digit 1 to 9 (so "md0" has
// no partition number), and the number is the decimal text from there.
extern "C" int ZELKDiskPartitionNumGet(const char *szName, char *szBuf, int cbBuf)
{
    if (!szName || !szBuf || cbBuf <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (*szName == '\0')
        return -1;
    const std::size_t prefix = std::strcspn(szName, "123456789");
    // A name part that does not fit is refused, never cut; an empty one
    // names no disk.
    if (prefix == 0 || prefix >= static_cast<std::size_t>(cbBuf))
        return -1;
    std::memcpy(szBuf, szName, prefix);
    szBuf[prefix] = '\0';
    if (szName[prefix] == '\0')
        return 0;
    errno = 0;
    const long n = std::strtol(szName + prefix, nullptr, 10);
    if (errno != 0 || n > INT_MAX)
        return -1;
    return static_cast<int>(n);
}
