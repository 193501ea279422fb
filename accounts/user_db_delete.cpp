/*
 * Removes one local user from the six tables, uid record first, then the records keyed by name.
 * The account files are not written here.
 */
#include <cstdlib>
#include <string>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserDBDelete(PZELKUSERDB pDb, const char *szKey)
{
    namespace zu = zelk::user;
    if (pDb == nullptr || szKey == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (zu::AccountNameType(szKey) != ZELK_USER_TYPE_LOCAL)
        return -1;
    const std::string key(szKey);
    // The uid comes from the passwd record, so this read must precede the deletes.
    PZELKUSERPWD pwd = zu::ReadPasswdRecord(pDb, key, false);
    if (pwd == nullptr)
        return -1;
    const uint32_t uid = pwd->uid;
    std::free(pwd);
    if (zu::IsProtectedUid(uid)) {
        YLIB_SET_ERR(ZELK_ERR_PROTECTED_USER);
        return -1;
    }
    // Only this user's uid record goes: another user of the same uid keeps
    // the record that names it.
    const std::string uidKey = zu::UidKey(uid);
    // Key and value lengths both count the ending zero. A uid record already gone is no error.
    if (YLIBCBdbDeleteValue(pDb->pPWDUID, uidKey.c_str(), uidKey.size() + 1, key.c_str(),
                            key.size() + 1) != 0 &&
        YLIBCErrorGetCode() != YLIB_ERR_NOT_FOUND)
        return -1;
    PYLIBBDB rest[] = {pDb->pPWDName, pDb->pPWDSMB, pDb->pPWDZelkser, pDb->pPWDShadow,
                       pDb->pPWDAppPriv};
    // A failure stops here and leaves the earlier deletes done.
    for (PYLIBBDB table : rest)
        if (zu::DeleteIfPresent(table, key) != 0)
            return -1;
    return 0;
}
