/*
 * Resolves host names two ways: through the system resolver for stream sockets, and by running the
 * nmblookup tool and picking addresses out of its output.
 */
#include "services/internal/nmb.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "core/internal/program_reader.h"
#include "zelk_net.h"

namespace ylib::net {

AddrinfoPtr ResolveStream(const char *host, const char *service)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host, service, &hints, &found) != 0)
        return nullptr;
    return AddrinfoPtr(found);
}

std::vector<std::string> NmbLookupAddrs(const char *szHost, std::size_t nMax)
{
    std::vector<std::string> addrs;
    // A leading "-" would reach the tool as an option. Bad input or a missing tool yields an empty
    // list.
    if (szHost == nullptr || *szHost == '\0' || *szHost == '-' ||
        std::strpbrk(szHost, ".:") != nullptr || nMax == 0 || ::access(ZELK_NMBLOOKUP, X_OK) != 0)
        return addrs;
    // With the "<", a search for "NAS" does not match "NAS2<00>".
    const std::string tag = std::string(szHost) + "<";
    ylib::child::ProgramReader tool({ZELK_NMBLOOKUP, szHost});
    if (tool.Stream() == nullptr)
        return addrs;
    std::string line;
    while (addrs.size() < nMax && tool.ReadLine(line, 1024)) {
        if (line.find(tag) == std::string::npos)
            continue;
        const std::size_t end = line.find_first_of(" \t\r\n");
        addrs.push_back(line.substr(0, std::min<std::size_t>(end, 31)));
    }
    tool.Close();
    return addrs;
}

} // namespace ylib::net
