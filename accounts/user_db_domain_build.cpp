#include "accounts/internal/remote_user_build.h"
#include "core/internal/log.h"
#include "zelk_user.h"
#include "zelk_wins.h"

extern "C" int UserDBDomainBuild(PYLIBBDB pName)
{
    if (pName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char name[64] = {};
    int domain = 0;
    int samba = 0;
    if (WINIQuery1(name, sizeof name, &domain, &samba) != 0 || domain != 1 || samba != 1)
        return 0;
    return zelk::user::BuildRemoteUsers(
        pName, {ZELK_DOMAIN_USER, '\\', "%s:%d fopen(%s) failed. errno=%s",
                "%s:%d domain user build nothing"});
}
