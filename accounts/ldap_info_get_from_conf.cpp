/*
 * Looks up a key's line in a configuration file and copies what follows the key, returning 1 when
 * found.
 */
#include <cstdio>
#include <cstring>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "zelk_ldap.h"

extern "C" int ZELKLDAPInfoGetFromConf(const char *szConfFile, const char *szKey, char *szVal,
                                       int cbVal)
{
    YLIB_CHECK_ARG(((void *)0) != szConfFile, -1);
    YLIB_CHECK_ARG(((void *)0) != szKey, -1);
    YLIB_CHECK_ARG(((void *)0) != szVal, -1);
    YLIB_CHECK_ARG(0 < cbVal, -1);
    char line[1024] = {};
    // A result below 1 goes back unchanged, so callers can tell an absent key (0) from an error.
    const int r = YLIBCFileGetLine(szConfFile, szKey, line, sizeof line, YLIB_FILE_MATCH_HEAD);
    if (r < 1)
        return r;
    // The head match puts the key first, so "base  dc=x" gives "dc=x".
    const char *value = line + std::strlen(szKey);
    value += std::strspn(value, " \t");
    // A value cut to the buffer would name another directory.
    if (std::strlen(value) >= static_cast<size_t>(cbVal)) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    std::snprintf(szVal, static_cast<size_t>(cbVal), "%s", value);
    return 1;
}
