/*
 * Reads the IPv4 address and netmask of an interface from the kernel, both in network byte order.
 * It returns 1 on success and 0 on any failure.
 */
#include <netinet/in.h>
#include <sys/ioctl.h>

#include "services/internal/net_if.h"
#include "zelk_net.h"

int ZELKNetIfAddrGet(const char *szIfname, unsigned int *pAddress, unsigned int *pNetmask)
{
    // The request's name field holds 15 characters: a longer name would be
    // cut to some other interface's.
    if (!ylib::net::IfnameFits(szIfname) || pAddress == nullptr || pNetmask == nullptr)
        return 0;
    ylib::UniqueFd sock = ylib::net::InetSocket();
    if (!sock.Valid())
        return 0;
    ifreq ifr = ylib::net::IfRequest(szIfname);
    if (::ioctl(sock.Get(), SIOCGIFADDR, &ifr) != 0)
        return 0;
    *pAddress = reinterpret_cast<const sockaddr_in *>(&ifr.ifr_addr)->sin_addr.s_addr;
    // The first reply overwrote the union that holds the request's data, so the request is built
    // anew. If this second query fails, *pAddress is already written.
    ifr = ylib::net::IfRequest(szIfname);
    if (::ioctl(sock.Get(), SIOCGIFNETMASK, &ifr) != 0)
        return 0;
    *pNetmask = reinterpret_cast<const sockaddr_in *>(&ifr.ifr_netmask)->sin_addr.s_addr;
    return 1;
}
