/*
 * Takes one service name out of a comma-separated "SYS:" list and returns the rest as a new
 * string, which the caller must free. Two flags report whether the name was there and whether no
 * name is left.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/internal/log.h"
#include "zelk_firewall.h"

// The flags are only raised here, so the caller must set both to 0 first. NULL comes back for a
// bad argument, another prefix, a list without names or a failed copy.
char *FirewallIServListRemove(const char *szService, const char *szPorts, int *pblEmpty,
                              int *pblFound)
{
    if (szService == nullptr || szPorts == nullptr || pblEmpty == nullptr ||
        pblFound == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    constexpr std::string_view kPrefix = "SYS:";
    const std::string_view ports(szPorts);
    if (ports.substr(0, kPrefix.size()) != kPrefix)
        return nullptr;

    std::string_view names = ports.substr(kPrefix.size());
    std::string kept(kPrefix);
    bool anyName = false;
    bool anyKept = false;
    // The names are split as strtok splits them: empty pieces between
    // commas are no names.
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        const std::string_view name = names.substr(0, comma);
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
        if (name.empty())
            continue;
        anyName = true;
        // Each equal name goes, and the match is exact, case included: "SYS:a,,b,a" without "a"
        // gives "SYS:b".
        if (name == szService) {
            *pblFound = 1;
            continue;
        }
        if (anyKept)
            kept += ',';
        kept += name;
        anyKept = true;
    }
    if (!anyName) {
        YLOG_ERR("failed to strtok [%s][0x%04X %s:%d]", szPorts, YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return nullptr;
    }
    // The returned text is then the bare prefix, so it is this flag that tells the caller.
    if (!anyKept)
        *pblEmpty = 1;
    char *out = strdup(kept.c_str());
    if (out == nullptr) {
        YLOG_ERR("strdup for [%s] error! [0x%04X %s:%d]", szPorts, YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
    }
    return out;
}
