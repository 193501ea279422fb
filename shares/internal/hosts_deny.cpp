/*
 * Picks the second ":"-separated field out of one deny line and trims the white space around it.
 */
#include "shares/internal/hosts_deny.h"

namespace ylib::ftp {

namespace {
constexpr const char *kDenyBlanks = " \t\r\n\v\f";
}

bool DenyLineAddress(const std::string &line, std::string &address)
{
    const std::size_t start = line.find_first_not_of(kDenyBlanks);
    if (start == std::string::npos || line[start] == '#')
        return false;
    const std::size_t colon = line.find(':', start);
    if (colon == std::string::npos)
        return false;
    // A third field is cut off: "sshd: host1 : deny" gives " host1 ", trimmed to "host1". An entry
    // with nothing after its colon is still true, with an empty address.
    const std::size_t next = line.find(':', colon + 1);
    std::string field = line.substr(colon + 1, next == std::string::npos ? std::string::npos
                                                                         : next - colon - 1);
    const std::size_t first = field.find_first_not_of(kDenyBlanks);
    const std::size_t last = field.find_last_not_of(kDenyBlanks);
    address = first == std::string::npos ? std::string() : field.substr(first, last - first + 1);
    return true;
}

} // namespace ylib::ftp
