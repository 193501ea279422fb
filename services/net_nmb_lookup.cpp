/*
 * Stores the addresses NmbLookupAddrs finds for a host in the caller's slots as IPv4 and returns
 * how many were filled.
 */
#include <cstdio>
#include <netinet/in.h>

#include "services/internal/nmb.h"
#include "zelk_net.h"

int ZELKNetNmbLookup(const char *szHost, ZELKNETADDR *pSlots, int nMax)
{
    if (pSlots == nullptr || nMax <= 0)
        return 0;
    // The loop below has no limit of its own: it relies on the lookup giving at most nMax
    // addresses.
    const auto addrs = ylib::net::NmbLookupAddrs(szHost, static_cast<std::size_t>(nMax));
    int filled = 0;
    for (const std::string &addr : addrs) {
        std::snprintf(pSlots[filled].szAddr, sizeof pSlots[filled].szAddr, "%s", addr.c_str());
        pSlots[filled].family = AF_INET;
        ++filled;
    }
    return filled;
}
