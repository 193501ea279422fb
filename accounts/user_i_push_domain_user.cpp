/*
 * Adds a domain user to a list and its hash through PushDomainUserKeyed, passing the same name for
 * both name arguments. List and hash must already exist.
 */
#include "accounts/internal/user_lookup.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int USERIPushDomainUser(const char *szName, PYLIBSZLIST *ppList, PYLIBSZHASH *ppHash)
{
    if (szName == nullptr || ppList == nullptr || *ppList == nullptr || ppHash == nullptr ||
        *ppHash == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::user::PushDomainUserKeyed(szName, szName, ppList, ppHash);
}
