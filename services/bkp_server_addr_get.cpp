#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/socket.h>

#include "services/internal/bkp_work.h"

namespace {

// The known address in the first slot: 1; 0 when it does not fit a slot.
int BkpKeepKnown(const char *addr, ZELKNETADDR *slots)
{
    if (std::strlen(addr) >= sizeof slots[0].szAddr)
        return 0;
    std::snprintf(slots[0].szAddr, sizeof slots[0].szAddr, "%s", addr);
    unsigned char buf[sizeof(in6_addr)];
    slots[0].family = inet_pton(AF_INET, addr, buf) == 1    ? AF_INET
                      : inet_pton(AF_INET6, addr, buf) == 1 ? AF_INET6
                                                            : 0;
    return 1;
}

}  // namespace

int ZELKBkpServerAddrGet(const char *szHost, const char *szAddr, ZELKNETADDR *pSlots, int nSlots)
{
    if ((szHost == nullptr && szAddr == nullptr) || pSlots == nullptr || nSlots <= 0)
        return 0;
    const bool host = szHost != nullptr && *szHost != '\0';
    const bool addr = szAddr != nullptr && *szAddr != '\0';
    if (!host)
        return addr ? BkpKeepKnown(szAddr, pSlots) : 0;
    if (!addr)
        return ZELKNetResolveHost(szHost, pSlots, nSlots, 0);
    // The known address still answers to the name: use it as it is.
    char name[64];
    if (nmblookup_r(szAddr, name, sizeof name) == 0 && strcasecmp(name, szHost) == 0)
        return BkpKeepKnown(szAddr, pSlots);
    const int n = ZELKNetResolveHost(szHost, pSlots, nSlots, 0);
    if (n < 0)
        return n;
    bool known = n == 0;
    for (int i = 0; i < n && i < nSlots && !known; ++i)
        known = strcasecmp(pSlots[i].szAddr, szAddr) == 0;
    // Else the known address is stale and dropped.
    return known ? BkpKeepKnown(szAddr, pSlots) : n;
}
