/*
 * Stores or removes one user's application list in an open account database. Built-in accounts
 * count as done without being touched. Only the tables change here: the caller dumps them to the
 * files, as ZELKUserPrivilegeSet does after its last item.
 */
#include <string>

#include "accounts/internal/builtin_user.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int USERIPrivilegeSet(PZELKUSERDB pDb, const char *szName, const YLIBSZLIST *pList)
{
    if (pDb == nullptr || szName == nullptr || pDb->pPWDAppPriv == nullptr || pList == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (zelk::user::IsBuiltinAccount(szName))
        return 0;
    // The caller's list is const, so a separate sorted list is stored; it is freed below whether
    // or not the store worked.
    PYLIBSZLIST sorted = zelk::user::SortedIds(pList, szName);
    if (sorted == nullptr)
        return -1;
    const int r = YLIBCListDBSet1(pDb->pPWDAppPriv, szName, sorted, 0);
    if (r != 0)
        YLOG_ERR("YLIBCListDBSet1 failed. error=[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
    YLIBCSzListFree(sorted);
    return r == 0 ? 0 : -1;
}

extern "C" int USERIPrivilegeDelete(PZELKUSERDB pDb, const char *szName)
{
    namespace zu = zelk::user;
    if (pDb == nullptr || szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (zu::IsBuiltinAccount(szName))
        return 0;
    const auto key = zu::UpperKey(szName);
    if (!key) {
        YLOG_ERR("YLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
        return -1;
    }
    // Anything but 1 stops the delete, a failed check as well as an unknown user.
    if (ZELKUserDBCheckExists(pDb, key->c_str(), key->size(), nullptr, 0) != 1) {
        YLOG_ERR("User %s is not exist.", szName);
        return -1;
    }
    // The record's key includes its terminator: "AMY" is 4 bytes here but 3 in the check above. A
    // record that is not there counts as deleted.
    if (YLIBCBdbDelete(pDb->pPWDAppPriv, key->c_str(), key->size() + 1) != 0 &&
        YLIBCErrorGetCode() != YLIB_ERR_NOT_FOUND) {
        YLOG_ERR("YLIBCBdbDelete failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}
