#include "core/internal/log.h"
#include "zelk_ldap.h"

extern "C" int ZELKLDAPLoginSuffixGet(char *szLoginSuffix, int cbLoginSuffix)
{
    YLIB_CHECK_ARG(((void *)0) != szLoginSuffix, -1);
    YLIB_CHECK_ARG(0 < cbLoginSuffix, -1);
    // A suffix written in the file is used as it is, even when it disagrees
    // with the base DN.
    const int r =
        ZELKLDAPInfoGetFromConf(ZELK_NSLCD_CONF, "login_suffix", szLoginSuffix, cbLoginSuffix);
    if (r < 0)
        return -1;
    if (r == 1)
        return 0;
    return ZELKLDAPDomainNameGet(szLoginSuffix, cbLoginSuffix);
}
