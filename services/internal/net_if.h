// What the interface operations share: the name checks, the request record
// of an interface, the "host" lock and the paths of an interface's files.
#pragma once

#include <net/if.h>
#include <string>

#include "core/internal/fd.h"

namespace ylib::net {

// A name the kernel can hold: not NULL and at most 15 characters, so it
// never ends up cut to the name of some other interface.
bool IfnameFits(const char *szIfname);

// A name that may become part of a path, an argument or a plug-in variable
// (core/internal/ifname.h).
bool IfnameSafe(const char *szIfname);

// The request record with the (checked) name filled in.
ifreq IfRequest(const char *szIfname);

// An IPv4 datagram socket for interface requests (invalid on failure).
UniqueFd InetSocket();

// "/etc/sysconfig/network-scripts/ifcfg-<name>" and the DHCP lease file.
std::string IfcfgPath(const char *szIfname);
std::string DhcpInfoPath(const char *szIfname);

// The "host" lock held shared (readers) or exclusive (the DNS writers),
// taken without blocking within 5 seconds; released when the holder goes.
class HostLock {
public:
    enum class Mode { Shared, Exclusive };
    explicit HostLock(Mode mode);
    ~HostLock();
    HostLock(const HostLock &) = delete;
    HostLock &operator=(const HostLock &) = delete;
    bool Held() const { return held_; }
    // Held, or false with the lock time-out error set.
    bool HeldOrTimeout() const;

private:
    bool held_ = false;
};

} // namespace ylib::net
