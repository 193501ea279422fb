/*
 * Joins the dc values of a DN with dots, in order: "example" and "com" become "example.com".
 */
#include <string>
#include <vector>

#include "accounts/internal/ldap_dn.h"
#include "core/internal/log.h"
#include "zelk_ldap.h"

extern "C" int ZELKLDAPDNDomainName(const char *szDN, char *szDomainName, int cbDomainName)
{
    YLIB_CHECK_ARG(((void *)0) != szDN, -1);
    YLIB_CHECK_ARG(((void *)0) != szDomainName, -1);
    YLIB_CHECK_ARG(0 < cbDomainName, -1);
    std::vector<std::string> dc;
    if (!zelk::ldap::DnDcValues(szDN, dc))
        return -1;
    // Starting from the first value puts dots only between values; a successful DnDcValues must
    // leave at least one.
    std::string name = dc.front();
    for (size_t i = 1; i < dc.size(); ++i)
        name += "." + dc[i];
    return zelk::ldap::CopyDomainText(name, szDomainName, cbDomainName);
}
