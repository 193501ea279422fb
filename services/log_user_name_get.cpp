/*
 * Names the acting user: the USERNAME variable if set, else the account of the effective uid, with
 * root shown as SYSTEM. The result sits in a static buffer that the next call overwrites.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/internal/error_keep.h"
#include "zelk_log.h"
#include "zelk_user.h"

extern "C" const char *ZELKLogUserNameGet(void)
{
    static char szUser[256];
    std::memset(szUser, 0, sizeof szUser);
    // A USERNAME that is set but empty still wins: the look-up is skipped and the name stays
    // empty.
    if (const char *env = std::getenv("USERNAME"); env != nullptr) {
        std::snprintf(szUser, sizeof szUser, "%s", env);
    } else {
        ylib::ErrorStateKeeper keep;  // a user the look-up cannot find is no error here
        PZELKUSER pUser = nullptr;
        if (ZELKUserGetByUid(static_cast<uint32_t>(geteuid()), &pUser) == 0 && pUser != nullptr &&
            pUser->szName != nullptr)
            std::snprintf(szUser, sizeof szUser, "%s", pUser->szName);
        ZELKUserFree(pUser);
    }
    if (std::strcmp(szUser, "root") == 0)
        std::snprintf(szUser, sizeof szUser, "SYSTEM");
    return szUser;
}
