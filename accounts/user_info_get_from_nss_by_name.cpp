/*
 * Fetches a user's account fields from NSS by name, returning 1 when found and -1 for any other
 * result.
 */
#include "accounts/internal/nss_fields.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserInfoGetFromNssByName(const char *szName, uint32_t *pUid, uint32_t *pGid,
                                            char *szDesc, int cbDesc, char *szHome, int cbHome,
                                            char *szShell, int cbShell, int *pblCannotChg,
                                            long *pExpire)
{
    YLIB_CHECK_ARG(((void *)0) != szName, -1);
    if (ZELKUserInfoGetpwnam(szName, pUid, pGid, szDesc, cbDesc, szHome, cbHome, szShell,
                             cbShell) != 1)
        return -1;
    // The shadow values take a step of their own, done only if the caller wants at least one of
    // them.
    if (pblCannotChg != nullptr || pExpire != nullptr)
        zelk::user::DeriveShadowValues(szName, pblCannotChg, pExpire);
    return 1;
}
