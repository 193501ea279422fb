#include "accounts/internal/remote_names.h"
#include "zelk_group.h"

extern "C" int GroupDBLDAPBuild(PYLIBBDB pName)
{
    // The error text stands where the log line's "%m" would.
    return zelk::user::BuildLdapNames(
        pName, {ZELK_LDAP_GROUP, '@', "%s:%d fopen(%s) failed. errno=%s",
                "%s:%d ldap group build nothing", ":x:-1:", 256});
}
