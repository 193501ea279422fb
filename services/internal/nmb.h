// Host name look-ups: the resolver's stream addresses, and the NetBIOS
// name look-up through the platform's tool for names the resolver does not
// know.
#pragma once

#include <cstddef>
#include <memory>
#include <netdb.h>
#include <string>
#include <vector>

namespace ylib::net {

struct AddrinfoFree {
    void operator()(addrinfo *p) const { ::freeaddrinfo(p); }
};
using AddrinfoPtr = std::unique_ptr<addrinfo, AddrinfoFree>;

// The resolver's stream-socket addresses of host, any family, for service
// (nullptr: no port); empty when the name does not resolve.
AddrinfoPtr ResolveStream(const char *host, const char *service);

// The addresses (first word of each answer line that holds the name followed
// by "<", at most 31 characters) in the order the tool printed them, at most
// nMax of them. Only single-label names are looked up: a name holding "." or
// ":" is no NetBIOS name, and one beginning with "-" would read as an option.
std::vector<std::string> NmbLookupAddrs(const char *szHost, std::size_t nMax);

} // namespace ylib::net
