/*
 * Gets a user's uid and gid through ZELKUserGet. Either output may be null, but not both.
 */
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserGetUGID(const char *szName, uint32_t *pUid, uint32_t *pGid)
{
    YLIB_CHECK_ARG(((void *)0) != szName, -1);
    YLIB_CHECK_ARG(NULL != pUid || NULL != pGid, -1);
    PZELKUSER user = nullptr;
    if (ZELKUserGet(szName, &user) != 0)
        return -1;
    const uint32_t uid = user->uid;
    const uint32_t gid = user->gid;
    ZELKUserFree(user);
    // UINT32_MAX is -1 as an id, meaning none. Either one fails the call, even if the caller did
    // not ask for it.
    if (uid == UINT32_MAX || gid == UINT32_MAX)
        return -1;
    if (pUid != nullptr)
        *pUid = uid;
    if (pGid != nullptr)
        *pGid = gid;
    return 0;
}
