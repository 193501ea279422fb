/*
 * Fetches a user's account fields from NSS by uid, returning 1 when found and otherwise passing on
 * the lookup's own result.
 */
#include "accounts/internal/nss_fields.h"
#include "zelk_user.h"

extern "C" int ZELKUserInfoGetFromNssByUid(uint32_t uid, char *szName, int cbName,
                                           uint32_t *pGid, char *szDesc, int cbDesc,
                                           char *szHome, int cbHome, char *szShell, int cbShell,
                                           int *pblCannotChg, long *pExpire)
{
    // The full name is kept here because DeriveShadowValues needs it, whatever the size of the
    // caller's buffer.
    char name[ZELK_USERDB_KEY_MAX] = {};
    const int r = ZELKUserInfoGetpwuid(uid, pGid, name, sizeof name, szDesc, cbDesc, szHome,
                                       cbHome, szShell, cbShell);
    if (r != 1)
        return r;
    if (pblCannotChg != nullptr || pExpire != nullptr)
        zelk::user::DeriveShadowValues(name, pblCannotChg, pExpire);
    zelk::user::CopyField(szName, cbName, name);
    return 1;
}
