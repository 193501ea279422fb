/*
 * Supplies the pieces interface operations start from: name checks, a filled request record, a
 * socket, file paths, and a host lock tied to an object's lifetime.
 */
#include "services/internal/net_if.h"

#include <cstring>
#include <sys/socket.h>

#include "core/internal/ifname.h"
#include "core/internal/log.h"
#include "ylib_lock.h"
#include "zelk_net.h"
#include "zelk_net_mtu.h"

namespace ylib::net {

bool IfnameFits(const char *szIfname)
{
    // The scan stops after IFNAMSIZ bytes, so an overlong name is refused without being read to
    // its end.
    return szIfname != nullptr && ::strnlen(szIfname, IFNAMSIZ) <= ZELK_NET_IFNAME_MAX;
}

bool IfnameSafe(const char *szIfname) { return ylib::IfnameSafe(szIfname); }

ifreq IfRequest(const char *szIfname)
{
    ifreq ifr;
    std::memset(&ifr, 0, sizeof(ifr));
    // Copies no terminator: the zeroed record supplies it. The name must not be null.
    std::memcpy(ifr.ifr_name, szIfname, ::strnlen(szIfname, ZELK_NET_IFNAME_MAX));
    return ifr;
}

UniqueFd InetSocket() { return UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)); }

std::string IfcfgPath(const char *szIfname)
{
    return std::string("/etc/sysconfig/network-scripts/ifcfg-") + szIfname;
}

std::string DhcpInfoPath(const char *szIfname)
{
    return std::string("/etc/dhcpc/dhcpcd-") + szIfname + ".info";
}

HostLock::HostLock(Mode mode)
{
    const uint32_t op = mode == Mode::Shared ? YLIB_LOCK_SH : YLIB_LOCK_EX;
    held_ = YLIBCFileLock(YLIB_LOCK_HOST | op | YLIB_LOCK_NB, 5) == 0;
}

bool HostLock::HeldOrTimeout() const
{
    if (!held_)
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
    return held_;
}

HostLock::~HostLock()
{
    // Only a lock this object obtained is released; a timed-out attempt leaves nothing to undo.
    if (held_)
        YLIBCFileUnlock(YLIB_LOCK_HOST);
}

} // namespace ylib::net
