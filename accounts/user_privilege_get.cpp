#include "accounts/internal/builtin_user.h"
#include "core/internal/log.h"
#include "ylib_lock.h"
#include "zelk_user.h"

extern "C" PYLIBSZLIST ZELKUserPrivilegeGet(const char *szName)
{
    if (szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    if (zelk::user::IsBuiltinAccount(szName))
        return nullptr;
    // Tries without blocking: a holder that never lets go fails the call
    // after the five seconds instead of holding it up for good.
    if (YLIBCFileLock(YLIB_LOCK_PW | YLIB_LOCK_SH | YLIB_LOCK_NB, 5) != 0)
        return nullptr;
    PYLIBSZLIST list = nullptr;
    if (PZELKUSERDB db = ZELKUserDBOpen()) {
        list = YLIBCListDBGet1(db->pPWDAppPriv, szName, 0);
        if (list == nullptr)
            list = USERIPrivilegeDefaultGet();
        ZELKUserDBClose(db);
    }
    YLIBCFileUnlock(YLIB_LOCK_PW);
    return list;
}
