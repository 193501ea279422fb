/*
 * Splits a distinguished name into its RDNs to gather the domain components, and separately
 * lower-cases a domain text into a fixed buffer.
 */
#include "accounts/internal/ldap_dn.h"

#include <cstdio>
#include <strings.h>

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "ylib_string.h"
#include "zelk_ldap.h"

namespace zelk::ldap {

bool DnDcValues(const char *szDN, std::vector<std::string> &values)
{
    ylib::SzListPtr rdns(YLIBCSzListAlloc(512));
    if (!rdns) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return false;
    }
    const int n = ylib::WithBlockAddress(
        rdns, [&](YLIBSZLIST **pp) { return ZELKLDAPRdnListExtract(szDN, pp); });
    if (n < 0)
        return false;
    if (n == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return false;
    }
    // "CN=a,DC=Example,DC=com" adds "Example" and then "com", with their case kept. Values are
    // appended as they are found, so a later RDN that does not split leaves the earlier ones in
    // the vector.
    for (int i = 0; i < rdns->nItem; ++i) {
        char attr[1024] = {};
        char value[1024] = {};
        if (ZELKLDAPRdnPairExtract(rdns->item[i], attr, sizeof attr, value, sizeof value) != 0)
            return false;
        if (strcasecmp(attr, "dc") == 0)
            values.emplace_back(value);
    }
    if (values.empty()) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return false;
    }
    return true;
}

int CopyDomainText(const std::string &text, char *szBuf, int cbBuf)
{
    // Equality is refused too, because the ending zero needs a byte: 16 characters take a buffer
    // of 17.
    if (text.size() >= static_cast<size_t>(cbBuf)) {
        YLIB_SET_ERR(ZELK_ERR_DOMAIN_TOO_LONG);
        return -1;
    }
    std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", text.c_str());
    YLIBCStrCaseLower(szBuf, 0, nullptr, 0);
    return 0;
}

}  // namespace zelk::ldap
