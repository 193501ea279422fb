/*
 * Fetches a user by name through NSS. The lambda holds name by reference, which works because the
 * string outlives the NssUserRecord call that uses it.
 */
#include <pwd.h>
#include <string>

#include "accounts/internal/user_lookup.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserGetFromNss(const char *szUserName, PZELKUSER *ppUser)
{
    YLIB_CHECK_ARG(((void *)0) != szUserName, -1);
    YLIB_CHECK_ARG(NULL != ppUser, -1);
    const std::string name(szUserName);
    return zelk::user::NssUserRecord(
        [&name](struct passwd *pw, char *buf, size_t cb, struct passwd **found) {
            return getpwnam_r(name.c_str(), pw, buf, cb, found);
        },
        "getpwnam_r", name, ppUser);
}
