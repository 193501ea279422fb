/*
 * Lists the network interfaces of a given kind that are up, with their addresses. Names come from
 * "/proc/net/dev"; each is then asked for its flags, checked against the kind's mask and against
 * bridge membership, and written to the next free entry. For links, the real devices under VLAN
 * interfaces are collected on the way and taken out at the end, once the whole list is known.
 * Sorting comes last because removal changes the order.
 */
#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <linux/if_vlan.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <string>
#include <sys/ioctl.h>
#include <vector>

#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "services/internal/net_if.h"
#include "ylib_proc.h"
#include "zelk_net.h"

namespace {

// Flags that keep an interface out of a kind's list.
int KindMask(int kind)
{
    // Ports leave out bond masters and links leave out bond slaves, so a bond shows up either as
    // its members or as one interface.
    switch (kind) {
    case ZELK_NET_KIND_PORTS:
        return IFF_LOOPBACK | IFF_POINTOPOINT | IFF_MASTER;
    case ZELK_NET_KIND_LINKS:
        return IFF_LOOPBACK | IFF_POINTOPOINT | IFF_SLAVE;
    default:
        return IFF_LOOPBACK | IFF_POINTOPOINT;
    }
}

// Every usable name of "/proc/net/dev", in its order; false when it cannot
// be read. The whole table is read, however many interfaces there are: only
// the caller's array bounds what is written. A name that could never be an
// interface's (or would be unsafe in a path) is passed over.
bool ReadDevNames(std::vector<std::string> &names)
{
    ylib::UniqueFd fd(::open("/proc/net/dev", O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd.Valid() || !ylib::ReadAll(fd.Get(), text))
        return false;
    size_t at = 0;
    // The first two lines are column headings. A last line without a newline is still read, after
    // which the position lies past the end and stops the loop.
    for (int line = 0; at < text.size(); ++line) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string row = text.substr(at, end - at);
        at = end + 1;
        if (line < 2)
            continue;
        const size_t colon = row.find(':');
        if (colon == std::string::npos)
            continue;
        // Names are padded on the left: in "  eth0: 123" the name starts at 2 and the colon is at
        // 6, which gives "eth0".
        const size_t start = row.find_first_not_of(" \t");
        if (start == std::string::npos || start >= colon)
            continue;
        std::string name = row.substr(start, colon - start);
        if (name.find("mon.") != std::string::npos || !ylib::net::IfnameSafe(name.c_str()))
            continue;
        names.push_back(std::move(name));
    }
    return true;
}

// The real device of a VLAN interface, or "" when it is none.
std::string VlanRealDevice(int sock, const std::string &name)
{
    // The request takes a name and answers in the union of the same structure. A failed call
    // counts as not being a VLAN.
    vlan_ioctl_args args;
    std::memset(&args, 0, sizeof(args));
    args.cmd = GET_VLAN_REALDEV_NAME_CMD;
    std::memcpy(args.device1, name.c_str(), std::min(name.size(), sizeof(args.device1) - 1));
    if (::ioctl(sock, SIOCGIFVLAN, &args) != 0)
        return {};
    args.u.device2[sizeof(args.u.device2) - 1] = '\0';
    return args.u.device2;
}

// A request that fails, such as the address of an interface that has none, leaves its field as the
// caller passed it in.
void FillEntry(int sock, const std::string &name, short flags, YLIBNETIFINFO &entry)
{
    std::memset(entry.szName, 0, sizeof(entry.szName));
    std::memcpy(entry.szName, name.c_str(), std::min(name.size(), sizeof(entry.szName) - 1));
    entry.flags = flags;
    entry.running = (flags & IFF_RUNNING) ? 2 : 0;
    // The request is built anew for each question, because the answers share one union inside
    // ifreq and overwrite each other.
    ifreq ifr = ylib::net::IfRequest(name.c_str());
    if (::ioctl(sock, SIOCGIFHWADDR, &ifr) == 0)
        std::memcpy(entry.hwaddr, ifr.ifr_hwaddr.sa_data, sizeof(entry.hwaddr));
    ifr = ylib::net::IfRequest(name.c_str());
    if (::ioctl(sock, SIOCGIFADDR, &ifr) == 0) {
        const auto *sin = reinterpret_cast<const sockaddr_in *>(&ifr.ifr_addr);
        ::inet_ntop(AF_INET, &sin->sin_addr, entry.szIP, sizeof(entry.szIP));
    }
    ifr = ylib::net::IfRequest(name.c_str());
    if (::ioctl(sock, SIOCGIFNETMASK, &ifr) == 0) {
        const auto *sin = reinterpret_cast<const sockaddr_in *>(&ifr.ifr_netmask);
        ::inet_ntop(AF_INET, &sin->sin_addr, entry.szMask, sizeof(entry.szMask));
    }
}

} // namespace

int YLIBNetGetInterfaceInfo(YLIBNETIFINFO *pInfo, int nMax, int kind)
{
    if (nMax < 0 || kind == 0 || kind == 4) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A negative answer ends the call; 0 means no VLAN support is loaded, and the VLAN questions
    // are skipped.
    const int vlanModule = YLIBCProcModuleIsLoad("8021q");
    if (vlanModule < 0)
        return -1;
    const int mask = KindMask(kind);
    std::vector<std::string> names;
    if (!ReadDevNames(names))
        return -1;
    ylib::UniqueFd sock = ylib::net::InetSocket();
    if (!sock.Valid())
        return -1;

    std::vector<std::string> vlanParents;
    int count = 0;
    for (const std::string &name : names) {
        // The limit counts accepted entries, not names read, so interfaces that are passed over
        // use up no room.
        if (count >= nMax)
            break;
        ifreq ifr = ylib::net::IfRequest(name.c_str());
        // An interface may vanish between reading the table and this request; it is then skipped.
        if (::ioctl(sock.Get(), SIOCGIFFLAGS, &ifr) != 0)
            continue;
        const short flags = ifr.ifr_flags;
        if (vlanModule == 1) {
            // Asked before the test for being up, so a VLAN that is down still marks its parent
            // for removal. Ports drop the VLAN interface itself, links keep it.
            const std::string parent = VlanRealDevice(sock.Get(), name);
            if (!parent.empty()) {
                if (kind == ZELK_NET_KIND_PORTS)
                    continue;
                if (kind == ZELK_NET_KIND_LINKS)
                    vlanParents.push_back(parent);
            }
        }
        if (!(flags & IFF_UP) || (flags & mask) != 0 || BlZELKNetIsBridgePort(name.c_str()))
            continue;
        // A null array only counts. Nothing can be removed from it, so for links that count still
        // includes VLAN parents.
        if (pInfo != nullptr)
            FillEntry(sock.Get(), name, flags, pInfo[count]);
        ++count;
    }
    if (pInfo != nullptr) {
        // One name at a time: the remover refuses more names than entries,
        // and each VLAN names its parent again.
        for (const std::string &parent : vlanParents) {
            // With no entries left, even a single name would be refused by the remover.
            if (count == 0)
                break;
            char one[1][16] = {};
            std::memcpy(one[0], parent.c_str(), std::min(parent.size(), sizeof(one[0]) - 1));
            YLIBNetIfListRemove(pInfo, &count, one, 1);
        }
        std::sort(pInfo, pInfo + count, [](const YLIBNETIFINFO &a, const YLIBNETIFINFO &b) {
            return std::strncmp(a.szName, b.szName, sizeof(a.szName)) < 0;
        });
    }
    return count;
}
