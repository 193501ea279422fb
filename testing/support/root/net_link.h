// Network links inside a test's own network namespace (every test case has
// one): veths of chosen names, which answer the link-settings request
// (speed 10000) and take MTU changes like a gigabit port, and the stand-in
// library's answers that make some of them bond masters, bond slaves or
// VLANs (testing/preload/net_links.c), with the bonding driver's files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

// Creates eth0 (its peer is "eth0-peer") with this MTU and brings it up;
// throws FixtureError when the link cannot be made.
void addEth0(int mtu);

// The link's MTU as the kernel reports it; throws when it cannot be read.
int linkMtu(const std::string &ifname);

// How a veth of the namespace starts.
struct VethLink {
    std::string name;
    bool up = true;
    bool carrier = false;     // its peer up too, so the link runs
    std::string address;      // "192.168.1.10/24" or "" for none
};
// Creates the veth. Its peer is named "mon.<n>", which every listing of the
// code passes over, so only the named end shows. Throws FixtureError.
void addVeth(const VethLink &link);

// The appliance's one port as the backup and password code finds it: eth0
// (a veth of the namespace) with the address 02:1a:2b:3c:4d:5e, its static
// set-up in /etc/sysconfig/network-scripts/ifcfg-eth0 (192.168.1.5/24) and
// the host name "box". Throws FixtureError.
void addHost();

// "/etc/rc.network": records its arguments and exits 0.
StandinProgram rcNetworkStandin();
// A "net/ifname_change" plug-in (interface version 1.0) that writes its
// environment to a file per action; netPluginEnv reads it ("pre", "post"),
// empty when that action did not run.
void installNetPlugin();
std::map<std::string, std::string> netPluginEnv(const std::string &action);

// The flags request reports these flags added to the link's own (IFF_MASTER,
// IFF_SLAVE); 0 takes the choice away.
void setLinkFlags(const std::string &ifname, int flags);
// The VLAN request answers that the link is a VLAN over this real device.
void setVlanParent(const std::string &ifname, const std::string &parent);
// "/proc/net/bonding/<bond>" reads as this text.
void setBondingStatus(const std::string &bond, const std::string &text);

} // namespace ylib_testing
