/*
 * Sets up a veth pair by running the ip tool and reads a link's MTU straight from the kernel by
 * ioctl. Both paths turn failure into a FixtureError.
 */
#include "testing/support/net_link.h"

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testing/support/fixture.h"

namespace ylib_testing {

namespace {

void ip(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{"/sbin/ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = run(argv);
    if (r.status != 0) {
        std::string line;
        for (const std::string &a : argv)
            line += a + " ";
        throw FixtureError(line + "failed: " + r.err);
    }
}

} // namespace

void addEth0(int mtu)
{
    const std::string m = std::to_string(mtu);
    ip({"link", "add", "eth0", "mtu", m, "type", "veth", "peer", "name", "eth0-peer", "mtu", m});
    // A veth end has carrier only while its peer is up too, so both are raised.
    ip({"link", "set", "eth0-peer", "up"});
    ip({"link", "set", "eth0", "up"});
}

int linkMtu(const std::string &ifname)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw FixtureError("socket: " + std::string(std::strerror(errno)));
    ifreq ifr{};
    // The zeroed struct and the copy limit keep the name terminated; a longer name is cut.
    std::strncpy(ifr.ifr_name, ifname.c_str(), IFNAMSIZ - 1);
    int rc = ::ioctl(fd, SIOCGIFMTU, &ifr);
    // Saved first, since close may overwrite errno.
    int err = errno;
    ::close(fd);
    if (rc != 0)
        throw FixtureError("SIOCGIFMTU " + ifname + ": " + std::strerror(err));
    return ifr.ifr_mtu;
}

} // namespace ylib_testing
