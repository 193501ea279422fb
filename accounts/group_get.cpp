#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int ZELKGroupGet(const char *szGroupName, PZELKGROUP *ppGroup)
{
    YLIB_CHECK_ARG(((void *)0) != szGroupName, -1);
    YLIB_CHECK_ARG(NULL != ppGroup, -1);
    // Domain and directory groups are known only to the name service.
    if (zelk::user::AccountNameType(szGroupName) == ZELK_USER_TYPE_LOCAL)
        return ZELKGroupGetLocal(szGroupName, ppGroup);
    return ZELKGroupGetFromNss(szGroupName, ppGroup);
}
