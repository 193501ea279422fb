#include "accounts/internal/remote_user_build.h"
#include "core/internal/log.h"
#include "ylib_file.h"
#include "zelk_user.h"
#include "zelk_wins.h"

extern "C" int UserDBLDAPBuild(PYLIBBDB pName)
{
    if (pName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (YLIBCFileCheckKeyValue("/etc/zelkinfo.conf", "ldapbinded", "yes", 0) != 1)
        return 0;
    // The error text stands where the log line's "%m" would.
    return zelk::user::BuildRemoteUsers(
        pName, {ZELK_LDAP_USER, '@', "%s:%d fopen(%s) failed. %s", "%s:%d LDAP user build nothing"});
}
