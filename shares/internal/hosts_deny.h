// The client address of one "/etc/hosts.deny" line.
#pragma once

#include <string>

namespace ylib::ftp {

// true for an entry line (not a comment, not empty, at least two
// ":"-separated fields), with its second field less the white space around it.
bool DenyLineAddress(const std::string &line, std::string &address);

} // namespace ylib::ftp
