/*
 * Sets up network state for a test by three routes: real veth links made with the ip program, a
 * script that dumps its environment for the test to read back, and small files in a control folder
 * that hold the answers for flags, VLAN parents and bonding text. Failures of ip turn into
 * FixtureError with the full command line and its error output, so callers need no checks of their
 * own.
 */
#include "testing/support/root/net_link.h"

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testing/preload/devices_control.h"
#include "testing/support/root/fixture.h"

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
    // Both ends get the same MTU, and the peer goes up as well because a veth has carrier only
    // while both ends are up.
    ip({"link", "add", "eth0", "mtu", m, "type", "veth", "peer", "name", "eth0-peer", "mtu", m});
    ip({"link", "set", "eth0-peer", "up"});
    ip({"link", "set", "eth0", "up"});
}

int linkMtu(const std::string &ifname)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw FixtureError("socket: " + std::string(std::strerror(errno)));
    ifreq ifr{};
    // The structure starts zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays
    // terminated; a longer one is cut.
    std::strncpy(ifr.ifr_name, ifname.c_str(), IFNAMSIZ - 1);
    int rc = ::ioctl(fd, SIOCGIFMTU, &ifr);
    int err = errno;
    ::close(fd);
    if (rc != 0)
        throw FixtureError("SIOCGIFMTU " + ifname + ": " + std::strerror(err));
    return ifr.ifr_mtu;
}

void addVeth(const VethLink &link)
{
    // The counter lives as long as the process, so peers of several links never share a name:
    // mon.0, then mon.1.
    static int peers = 0;
    const std::string peer = "mon." + std::to_string(peers++);
    ip({"link", "add", link.name, "type", "veth", "peer", "name", peer});
    if (!link.address.empty())
        ip({"addr", "add", link.address, "dev", link.name});
    if (link.carrier)
        ip({"link", "set", peer, "up"});
    if (link.up)
        ip({"link", "set", link.name, "up"});
}

void addHost()
{
    // The other fields keep their defaults, so eth0 is set up but its peer stays down: no carrier,
    // no address.
    addVeth({.name = "eth0"});
    ip({"link", "set", "eth0", "address", "02:1a:2b:3c:4d:5e"});
    writeFile("/etc/sysconfig/network-scripts/ifcfg-eth0",
              "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=192.168.1.5\nNETMASK=255.255.255.0\n");
    if (sethostname("box", 3) != 0)
        throw FixtureError(std::string("sethostname box: ") + std::strerror(errno));
}

StandinProgram rcNetworkStandin() { return StandinProgram("/etc/rc.network", "exit 0\n"); }

void installNetPlugin()
{
    makeDir("/usr/libexec/net/ifname_change", 0755);
    // The script strips the leading dashes from its first argument to name the dump: called with
    // --pre it writes /tmp/net-plugin.pre, the file netPluginEnv("pre") opens.
    writeFile("/usr/libexec/net/ifname_change/dump",
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n"
              "env > /tmp/net-plugin.${1#--}\n",
              0755);
}

std::map<std::string, std::string> netPluginEnv(const std::string &action)
{
    std::map<std::string, std::string> env;
    const std::string path = "/tmp/net-plugin." + action;
    if (::access(path.c_str(), F_OK) != 0)
        return env;
    const std::string text = readFile(path);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // The split is at the first equals sign, so A=b=c gives A the value b=c. Lines without one
        // are skipped, as are names starting with PWD, which the shell may set itself.
        const size_t eq = line.find('=');
        if (eq != std::string::npos && line.compare(0, 3, "PWD") != 0)
            env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return env;
}

void setLinkFlags(const std::string &ifname, int flags)
{
    const std::string path = std::string(ZELK_STANDIN_NET_DIR) + "/" + ifname + ".flags";
    // Zero removes the file instead of writing 0, and removeTree accepts that it may not be there.
    if (flags == 0)
        removeTree(path);
    else
        writeFile(path, std::to_string(flags) + "\n");
}

void setVlanParent(const std::string &ifname, const std::string &parent)
{
    writeFile(std::string(ZELK_STANDIN_NET_DIR) + "/" + ifname + ".vlan", parent + "\n");
}

void setBondingStatus(const std::string &bond, const std::string &text)
{
    writeFile(std::string(ZELK_STANDIN_NET_DIR) + "/bonding/" + bond, text);
}

} // namespace ylib_testing
