/*
 * Looks a user up by uid, trying NSS after any local failure; a local user therefore wins.
 */
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserGetByUid(uint32_t uid, PZELKUSER *ppUser)
{
    YLIB_CHECK_ARG(((void *)0) != ppUser, -1);
    if (ZELKUserGetByUidLocal(uid, ppUser) == 0)
        return 0;
    return ZELKUserGetByUidFromNss(uid, ppUser);
}
