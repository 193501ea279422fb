// What the interface operations share: the name check and the request
// record of an interface.
#pragma once

#include <net/if.h>

#include "core/internal/fd.h"

namespace ylib::net {

// A name the kernel can hold: not NULL and at most 15 characters, so it
// never ends up cut to the name of some other interface.
bool IfnameFits(const char *szIfname);

// The request record with the (checked) name filled in.
ifreq IfRequest(const char *szIfname);

// An IPv4 datagram socket for interface requests (invalid on failure).
UniqueFd InetSocket();

} // namespace ylib::net
