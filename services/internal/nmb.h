// The NetBIOS name look-up through the platform's tool.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ylib::net {

// The addresses (first word of each answer line that holds the name followed
// by "<", at most 31 characters) in the order the tool printed them, at most
// nMax of them. Only single-label names are looked up: a name holding "." or
// ":" is no NetBIOS name, and one beginning with "-" would read as an option.
std::vector<std::string> NmbLookupAddrs(const char *szHost, std::size_t nMax);

} // namespace ylib::net
