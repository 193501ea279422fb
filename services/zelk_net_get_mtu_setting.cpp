/*
 * Asks the kernel for the MTU an interface uses now. A bad name or a missing socket gives -1,
 * while a refused query gives 0.
 */
#include <cstring>
#include <sys/ioctl.h>

#include "core/internal/log.h"
#include "services/internal/net_if.h"
#include "zelk_net_mtu.h"

int ZELKNetGetMTUSetting(const char *szIfname)
{
    if (szIfname == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (!ylib::net::IfnameFits(szIfname)) {
        YLOG_ERR("interface name is too long");
        return -1;
    }
    ylib::UniqueFd sock = ylib::net::InetSocket();
    if (!sock.Valid())
        return -1;
    // IfnameFits has to pass first, since the name goes into a fixed-size field.
    ifreq ifr = ylib::net::IfRequest(szIfname);
    if (::ioctl(sock.Get(), SIOCGIFMTU, &ifr) != 0)
        return 0;
    return ifr.ifr_mtu;
}
