/*
 * Resolves a host into IPv4 and IPv6 address texts, kept in the resolver's order, and returns
 * their count. When that gives none, a name without a dot or colon is handed to ZELKNetNmbLookup.
 */
#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <string>

#include "services/internal/nmb.h"
#include "zelk_net.h"

int ZELKNetResolveHostPort(const char *szHost, int port, ZELKNETADDR *pSlots, int nMax,
                           int blCountAll)
{
    // A negative nMax would become an enormous size in the memset below.
    if (nMax < 0)
        nMax = 0;
    if (pSlots != nullptr)
        std::memset(pSlots, 0, sizeof(ZELKNETADDR) * static_cast<size_t>(nMax));
    if (szHost == nullptr || *szHost == '\0')
        return 0;
    const std::string service = std::to_string(port);
    const ylib::net::AddrinfoPtr found =
        ylib::net::ResolveStream(szHost, port == -1 ? nullptr : service.c_str());
    int count = 0;
    for (const addrinfo *ai = found.get(); ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6)
            continue;
        // With blCountAll set, counting goes on after the slots are full, so the result can exceed
        // nMax: five addresses and nMax 2 fill two slots and return 5. Without it the loop stops
        // and returns 2.
        if (count >= nMax) {
            if (!blCountAll)
                break;
            ++count;
            continue;
        }
        // Without slots the addresses are still counted, under the same nMax rule.
        if (pSlots != nullptr) {
            const void *addr =
                ai->ai_family == AF_INET
                    ? static_cast<const void *>(
                          &reinterpret_cast<const sockaddr_in *>(ai->ai_addr)->sin_addr)
                    : static_cast<const void *>(
                          &reinterpret_cast<const sockaddr_in6 *>(ai->ai_addr)->sin6_addr);
            ::inet_ntop(ai->ai_family, addr, pSlots[count].szAddr, sizeof pSlots[count].szAddr);
            pSlots[count].family = ai->ai_family;
        }
        ++count;
    }
    if (count > 0)
        return count;
    // Not known to the resolver: a single-label name may be a Windows name.
    if (std::strpbrk(szHost, ".:") == nullptr)
        return ZELKNetNmbLookup(szHost, pSlots, nMax);
    return 0;
}
