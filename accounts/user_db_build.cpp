#include <unistd.h>

#include "accounts/internal/remote_names.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserDBBuild(PZELKUSERDB pDb)
{
    if (pDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const zelk::user::RootEuid asRoot;
    // The sources as they are before the first byte is read: a change made
    // while the build reads them, in whatever second, leaves the tables
    // stale rather than current. A source that cannot be looked at fails
    // the build later, where it is read.
    zelk::user::UserSourceLooks looks;
    const bool looked = zelk::user::LookAtUserSources(looks, false);
    int result = -1;
    do {
        if (UserDBPasswdBuild(pDb->pPWDName, pDb->pPWDUID) != 0) {
            YLOG_ERR("UserDBPasswdBuild() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
            break;
        }
        if (UserDBNextUidBuild(pDb->pPWDUID, "/etc/zelkuser.conf") != 0) {
            YLOG_ERR("UserDBNextUidBuild() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
            break;
        }
        if (UserDBDomainBuild(pDb->pPWDName) != 0) {
            YLOG_ERR("UserDBDomainBuild() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
            zelk::user::ReportRemoteListFailure();
        }
        if (UserDBLDAPBuild(pDb->pPWDName) != 0) {
            YLOG_ERR("UserDBLDAPBuild() failed! ZelkErr=[0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
            zelk::user::ReportRemoteListFailure();
        }
        if (UserDBGetLineBuild(pDb->pPWDShadow, "/etc/shadow", ":") != 0 ||
            UserDBGetLineBuild(pDb->pPWDZelkser, "/etc/zelkuser.conf", ":") != 0 ||
            UserDBGetLineBuild(pDb->pPWDSMB, "/usr/zelk/etc/private/smbpasswd", ":") != 0) {
            YLOG_ERR("UserDBGetLineBuild() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
            break;
        }
        if (UserDBAppPrivBuild(pDb->pPWDAppPriv) != 0) {
            YLOG_ERR("UserDBAppPrivBuild() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
            break;
        }
        if ((looked ? zelk::user::StoreUserSourceLooks(pDb, looks)
                    : UserDbConfSyncTimeSet(pDb)) != 0) {
            YLOG_ERR("UserDbConfSyncTimeSet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
            break;
        }
        result = 0;
    } while (false);
    return result;
}
