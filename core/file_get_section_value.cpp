/*
 * Looks up one key in one section and copies its value into the caller's buffer, by way of a
 * temporary hash filled from that section.
 */
#include <cstdio>

#include "core/internal/conf_pair.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "ylib_file.h"

extern "C" int YLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                                        char *szValue, int cbValue)
{
    YLIB_CHECK_ARG(((void *)0) != szFile, -1);
    YLIB_CHECK_ARG(((void *)0) != szSection, -1);
    YLIB_CHECK_ARG(((void *)0) != szKey, -1);
    YLIB_CHECK_ARG(((void *)0) != szValue, -1);
    YLIB_CHECK_ARG(0 < cbValue, -1);
    ylib::SzHashPtr hash;
    const int n = ylib::conf::ReadSectionHash(szFile, szSection, hash);
    if (!hash)
        return -1;
    if (n <= 0) {
        YLIB_SET_ERR(YLIB_ERR_SECTION);
        return -1;
    }
    const char *value = YLIBCSzHashGetValue(hash.get(), szKey);
    if (value == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return -1;
    }
    // At most cbValue - 1 bytes of the value are stored, as snprintf keeps the last place for the
    // ending zero.
    std::snprintf(szValue, static_cast<std::size_t>(cbValue), "%s", value);
    return 0;
}
