/*
 * Looks a user up by name, choosing the source by the kind of name: local names go to the user
 * database, others to NSS.
 */
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserGet(const char *szUserName, PZELKUSER *ppUser)
{
    YLIB_CHECK_ARG(((void *)0) != szUserName, -1);
    YLIB_CHECK_ARG(NULL != ppUser, -1);
    if (zelk::user::AccountNameType(szUserName) == ZELK_USER_TYPE_LOCAL)
        return ZELKUserGetLocal(szUserName, ppUser);
    return ZELKUserGetFromNss(szUserName, ppUser);
}
