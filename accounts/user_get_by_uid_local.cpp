/*
 * Finds a local user by uid in two steps, from uid to name key and from key to record. Both run
 * inside one ReadUserDb call and so use the same database handle.
 */
#include "accounts/internal/user_db_internal.h"
#include "accounts/internal/user_lookup.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserGetByUidLocal(uint32_t uid, PZELKUSER *ppUser)
{
    namespace zu = zelk::user;
    if (ppUser == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zu::ReadUserDb([&](PZELKUSERDB db) {
        // With several users of one uid the first stored record wins.
        const auto key = zu::GetText(db->pPWDUID, zu::UidKey(uid));
        if (!key) {
            YLIB_SET_ERR(ZELK_ERR_USER_NOT_FOUND);
            return -1;
        }
        // A uid entry may lead to a name that is not local; such a user is refused here.
        if (zu::AccountNameType(key->c_str()) != ZELK_USER_TYPE_LOCAL)
            return -1;
        return ZELKUserDBGet(db, key->c_str(), ppUser);
    });
}
