/*
 * Reports the speed, duplex and MTU of an interface, the first two through the ethtool ioctl and
 * the last through ZELKNetGetMTUSetting. A driver without ethtool support is no error.
 */
#include <cerrno>
#include <cstring>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include "core/internal/log.h"
#include "services/internal/net_if.h"
#include "zelk_net_mtu.h"

namespace {

// A speed outside these four becomes -1: 2500, for one, is not passed on.
int SpeedOf(unsigned speed)
{
    switch (speed) {
    case 10:
    case 100:
    case 1000:
    case 10000:
        return static_cast<int>(speed);
    default:
        return -1;
    }
}

int DuplexOf(unsigned duplex)
{
    if (duplex == DUPLEX_HALF)
        return 0;
    if (duplex == DUPLEX_FULL)
        return 1;
    return -1;
}

} // namespace

int ZELKNetGetEthInfo(NETETHINFO *pInfo, const char *szIfname)
{
    if (pInfo == nullptr || !ylib::net::IfnameFits(szIfname)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFd sock = ylib::net::InetSocket();
    if (!sock.Valid())
        return -1;
    ethtool_cmd cmd;
    std::memset(&cmd, 0, sizeof(cmd));
    cmd.cmd = ETHTOOL_GSET;
    ifreq ifr = ylib::net::IfRequest(szIfname);
    ifr.ifr_data = reinterpret_cast<char *>(&cmd);
    // On EOPNOTSUPP speed and duplex keep what the caller put there, so callers should preset
    // them.
    if (::ioctl(sock.Get(), SIOCETHTOOL, &ifr) == 0) {
        pInfo->speed = SpeedOf(ethtool_cmd_speed(&cmd));
        pInfo->duplex = DuplexOf(cmd.duplex);
    } else if (errno != EOPNOTSUPP) {
        return -1;
    }
    int mtu = ZELKNetGetMTUSetting(szIfname);
    // ZELKNetGetMTUSetting gives 0 when the kernel refuses the query, so 0 is a failure here as
    // well.
    if (mtu <= 0) {
        pInfo->mtu = -1;
        return -1;
    }
    pInfo->mtu = mtu;
    return 0;
}
