/*
 * Gives the first dc value of a DN, so values "example" and "com" yield "example".
 */
#include <string>
#include <vector>

#include "accounts/internal/ldap_dn.h"
#include "core/internal/log.h"
#include "zelk_ldap.h"

extern "C" int ZELKLDAPDNDomainComponent(const char *szDN, char *szDomainComponent,
                                         int cbDomainComponent)
{
    YLIB_CHECK_ARG(((void *)0) != szDN, -1);
    YLIB_CHECK_ARG(((void *)0) != szDomainComponent, -1);
    YLIB_CHECK_ARG(0 < cbDomainComponent, -1);
    std::vector<std::string> dc;
    // The order of the two tests matters: front() needs a non-empty vector, so it is reached only
    // once DnDcValues has reported success.
    if (!zelk::ldap::DnDcValues(szDN, dc) ||
        zelk::ldap::CopyDomainText(dc.front(), szDomainComponent, cbDomainComponent) != 0)
        return -1;
    YLOG_DEBUG("Extract Attr: [%s], Val: [%s] from [%s]", "dc", szDomainComponent, szDN);
    return 0;
}
