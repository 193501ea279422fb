/*
 * Reads a local user by name from the database. The name is turned into its uppercase key first,
 * so "bob" and "Bob" find the same record; names of another type are refused before the database
 * is opened.
 */
#include "accounts/internal/user_db_internal.h"
#include "accounts/internal/user_lookup.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserGetLocal(const char *szUserName, PZELKUSER *ppUser)
{
    namespace zu = zelk::user;
    if (szUserName == nullptr || ppUser == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (zu::AccountNameType(szUserName) != ZELK_USER_TYPE_LOCAL)
        return -1;
    const auto key = zu::UpperKey(szUserName);
    if (!key) {
        YLOG_ERR("YLIBCUnicodeUTF8StrUpper failed, str=%s", szUserName);
        return -1;
    }
    return zu::ReadUserDb(
        [&](PZELKUSERDB db) { return ZELKUserDBGet(db, key->c_str(), ppUser); });
}
