#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"
#include "zelk_user.h"

extern "C" int BlZELKGroupIsAdminGroupMember(const char *szUser, int blNoCache)
{
    YLIB_CHECK_ARG(((void *)0) != szUser, -1);
    // Local answers come from the group database every time, so a change of
    // "administrators" counts at once.
    if (zelk::user::AccountNameType(szUser) == ZELK_USER_TYPE_LOCAL)
        return GROUPIIsLocalAdmin(szUser);
    if (blNoCache != 1) {
        const int cached = GROUPIAdminCacheGet(szUser);
        if (cached == 0 || cached == 1)
            return cached;
    }
    return GROUPIIsAdminQuery(szUser);
}
