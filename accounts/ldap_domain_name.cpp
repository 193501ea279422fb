/*
 * Derives the domain name from the configured base DN, which is read first and then reduced to its
 * dotted dc values.
 */
#include "core/internal/log.h"
#include "zelk_ldap.h"

extern "C" int ZELKLDAPDomainNameGet(char *szDomainName, int cbDomainName)
{
    YLIB_CHECK_ARG(((void *)0) != szDomainName, -1);
    YLIB_CHECK_ARG(0 < cbDomainName, -1);
    char dn[1024] = {};
    if (ZELKLDAPBaseDNGet(dn, sizeof dn) != 0)
        return -1;
    if (ZELKLDAPDNDomainName(dn, szDomainName, cbDomainName) != 0)
        return -1;
    YLOG_DEBUG("Extract domain name [%s] from  [%s] ", szDomainName, dn);
    return 0;
}
