/*
 * Answers 1 when ZELKNetAddrFamilyGet gives a non-zero family for the text.
 */
#include "zelk_net.h"

int checkDNSIp(const char *szDNS)
{
    if (szDNS == nullptr || *szDNS == '\0')
        return 0;
    return ZELKNetAddrFamilyGet(szDNS) != 0 ? 1 : 0;
}
