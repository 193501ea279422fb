// Network links inside a test's own network namespace (every test case has
// one): eth0 as one end of a veth pair, which answers the link-settings
// request (speed 10000) and takes MTU changes like a gigabit port.
#pragma once

#include <string>

namespace ylib_testing {

// Creates eth0 (its peer is "eth0-peer") with this MTU and brings it up;
// throws FixtureError when the link cannot be made.
void addEth0(int mtu);

// The link's MTU as the kernel reports it; throws when it cannot be read.
int linkMtu(const std::string &ifname);

} // namespace ylib_testing
