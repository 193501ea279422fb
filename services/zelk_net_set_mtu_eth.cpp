/*
 * Sets the MTU of an interface in the kernel from decimal text. When the interface has a bond
 * master, the same call runs for the master first, and a failure there leaves the interface
 * unchanged.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>

#include "core/internal/log.h"
#include "services/internal/net_if.h"
#include "zelk_net_mtu.h"

namespace {

// The whole text must be a decimal number that an interface can take.
bool ParseMtu(const char *sz, int *pMtu)
{
    char *end = nullptr;
    // strtol reports overflow only through errno and does not clear it, so an old value would look
    // like a failure.
    errno = 0;
    long v = std::strtol(sz, &end, 10);
    // "1500" passes, while "", "1500x", "0" and "-1" are refused.
    if (errno != 0 || end == sz || *end != '\0' || v <= 0 || v > INT_MAX)
        return false;
    *pMtu = static_cast<int>(v);
    return true;
}

} // namespace

int ZELKNetSetMTUEth(const char *szValue, const char *szIfname)
{
    int mtu = 0;
    if (szValue == nullptr || !ylib::net::IfnameFits(szIfname) || !ParseMtu(szValue, &mtu)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char szMaster[ZELK_NET_IFNAME_MAX + 1] = "";
    int slave = ZELKNetGetBondMaster(szIfname, szMaster);
    if (slave < 0)
        return -1;
    if (slave > 0) {
        // An interface named as its own master would make the call below recurse without end.
        if (std::strcmp(szMaster, szIfname) == 0) {
            YLIB_SET_ERR(YLIB_ERR_KILL);
            return -1;
        }
        // A slave cannot carry more than its master.
        if (ZELKNetSetMTUEth(szValue, szMaster) != 0)
            return -1;
    }
    ylib::UniqueFd sock = ylib::net::InetSocket();
    if (!sock.Valid())
        return -1;
    ifreq ifr = ylib::net::IfRequest(szIfname);
    ifr.ifr_mtu = mtu;
    if (::ioctl(sock.Get(), SIOCSIFMTU, &ifr) != 0)
        return -1;
    return 0;
}
