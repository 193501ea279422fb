/*
 * Tells whether a text is an IPv4 or an IPv6 address, with 0 for neither.
 */
#include <arpa/inet.h>
#include <netinet/in.h>

#include "zelk_net.h"

int ZELKNetAddrFamilyGet(const char *szIP)
{
    if (szIP == nullptr)
        return 0;
    // Large enough for both families: 16 bytes, of which IPv4 fills 4.
    in6_addr addr;
    if (::inet_pton(AF_INET, szIP, &addr) == 1)
        return AF_INET;
    if (::inet_pton(AF_INET6, szIP, &addr) == 1)
        return AF_INET6;
    return 0;
}
