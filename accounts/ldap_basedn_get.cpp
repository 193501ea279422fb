/*
 * Fetches the "base" entry of the nslcd configuration, turning an absent key into -1 as well.
 */
#include "core/internal/log.h"
#include "zelk_ldap.h"

extern "C" int ZELKLDAPBaseDNGet(char *szBaseDN, int cbBaseDN)
{
    YLIB_CHECK_ARG(((void *)0) != szBaseDN, -1);
    YLIB_CHECK_ARG(0 < cbBaseDN, -1);
    return ZELKLDAPInfoGetFromConf(ZELK_NSLCD_CONF, "base", szBaseDN, cbBaseDN) == 1 ? 0 : -1;
}
