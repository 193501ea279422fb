#include "accounts/internal/remote_names.h"
#include "zelk_user.h"
#include "zelk_wins.h"

extern "C" int UserDBLDAPBuild(PYLIBBDB pName)
{
    // The error text stands where the log line's "%m" would.
    return zelk::user::BuildLdapNames(
        pName, {ZELK_LDAP_USER, '@', "%s:%d fopen(%s) failed. %s", "%s:%d LDAP user build nothing",
                ":x:-1:-1:::", 984});
}
