/*
 * Asks the domain or the directory whether a user is an administrator and stores a definite answer
 * in the cache.
 */
#include <cstring>

#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int GROUPIIsAdminQuery(const char *szUser)
{
    YLIB_CHECK_ARG(((void *)0) != szUser, -1);
    int answer = -1;
    // The backslash is tested first, so "CORP\a@b" goes to the domain.
    if (std::strchr(szUser, '\\') != nullptr) {
        answer = GROUPIIsDomainAdmin(szUser);
    } else if (std::strchr(szUser, '@') != nullptr) {
        answer = GROUPIIsLDAPAdmin(szUser);
    } else {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Failures are never cached: the next call asks again.
    if (answer == 0 || answer == 1)
        GROUPIAdminCacheSet(szUser, answer);
    return answer;
}
