/*
 * Splits one RDN into attribute and value, copying each into its buffer; either buffer may be null
 * when the caller wants only the other part.
 */
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/internal/log.h"
#include "zelk_ldap.h"

namespace {

// "%s" of the part into an optional buffer; false when it would be cut.
bool LdapCopyRdnPart(std::string_view part, char *szBuf, int cbBuf)
{
    if (szBuf == nullptr)
        return true;
    // Equal size is refused too, as the terminating zero needs a byte: "dc" takes a buffer of 3.
    if (part.size() >= static_cast<size_t>(cbBuf))
        return false;
    // The precision bounds the copy because a view into the RDN does not end in a zero of its own.
    std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%.*s", static_cast<int>(part.size()),
                  part.data());
    return true;
}

}  // namespace

extern "C" int ZELKLDAPRdnPairExtract(const char *szRDN, char *szAttr, int cbAttr, char *szVal,
                                      int cbVal)
{
    YLIB_CHECK_ARG(((void *)0) != szRDN, -1);
    YLIB_CHECK_ARG(NULL == szAttr || 0 < cbAttr, -1);
    YLIB_CHECK_ARG(NULL == szVal || 0 < cbVal, -1);
    const std::string_view rdn(szRDN);
    // Only the first "=" separates, so "cn=a=b" gives "cn" and "a=b".
    const size_t eq = rdn.find('=');
    if (eq == std::string_view::npos) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // No blank is trimmed: " dc" is not the attribute "dc".
    const std::string_view attr = rdn.substr(0, eq);
    const std::string_view value = rdn.substr(eq + 1);
    // The attribute is copied first, so it may already be written when a short value buffer makes
    // the call fail.
    if (!LdapCopyRdnPart(attr, szAttr, cbAttr) || !LdapCopyRdnPart(value, szVal, cbVal)) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    YLOG_DEBUG("Extract Attr: [%.*s], Val: [%.*s] from [%s]", static_cast<int>(attr.size()),
               attr.data(), static_cast<int>(value.size()), value.data(), szRDN);
    return 0;
}
