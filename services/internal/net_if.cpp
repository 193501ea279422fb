#include "services/internal/net_if.h"

#include <cstring>
#include <sys/socket.h>

#include "zelk_net_mtu.h"

namespace ylib::net {

bool IfnameFits(const char *szIfname)
{
    return szIfname != nullptr && ::strnlen(szIfname, IFNAMSIZ) <= ZELK_NET_IFNAME_MAX;
}

ifreq IfRequest(const char *szIfname)
{
    ifreq ifr;
    std::memset(&ifr, 0, sizeof(ifr));
    std::memcpy(ifr.ifr_name, szIfname, ::strnlen(szIfname, ZELK_NET_IFNAME_MAX));
    return ifr;
}

UniqueFd InetSocket() { return UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)); }

} // namespace ylib::net
