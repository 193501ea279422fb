/*
 * Loads the user and answers 1 when expired, 0 for any other check result, -1 when loading fails.
 */
#include "zelk_user.h"

extern "C" int ZELKUserIsExpired(const char *szName)
{
    if (szName == nullptr)
        return -1;
    PZELKUSER user = nullptr;
    if (ZELKUserGet(szName, &user) != 0)
        return -1;
    const int expired = ZELKUserCheckExpired(user->expire) == 1 ? 1 : 0;
    ZELKUserFree(user);
    return expired;
}
