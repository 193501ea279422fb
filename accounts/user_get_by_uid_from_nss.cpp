/*
 * Fetches a user by uid through NSS. NssUserRecord supplies the buffer and builds the record; the
 * lambda only fixes which lookup it runs.
 */
#include <pwd.h>
#include <string>

#include "accounts/internal/user_lookup.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserGetByUidFromNss(uint32_t uid, PZELKUSER *ppUser)
{
    YLIB_CHECK_ARG(((void *)0) != ppUser, -1);
    return zelk::user::NssUserRecord(
        [uid](struct passwd *pw, char *buf, size_t cb, struct passwd **found) {
            return getpwuid_r(uid, pw, buf, cb, found);
        },
        "getpwuid_r", std::to_string(uid), ppUser);
}
