/*
 * Reads the bonding driver's text for one aggregate and lets the first partner address line in it
 * decide whether there is a partner.
 */
#include <cstring>
#include <fcntl.h>
#include <string>

#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/ifname.h"
#include "core/internal/log.h"
#include "zelk_net.h"
#include "zelk_net_linkaggr.h"

int BlZELKNetLinkAggrHasPartner(const ZELKNETLINKAGGR *pAggr)
{
    if (pAggr == nullptr || !ylib::IfnameSafe(pAggr->szName)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    const std::string path = std::string("/proc/net/bonding/") + pAggr->szName;
    ylib::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd.Valid() || !ylib::ReadAll(fd.Get(), text)) {
        YLIB_SET_ERR(ZELK_ERR_NET_ABSENT);
        return 0;
    }
    static const std::string key = "\tPartner Mac Address: ";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        // The compare is anchored at the line's start, so the key's tab must be the line's first
        // character; a tail shorter than the key simply does not match.
        if (text.compare(at, key.size(), key) == 0) {
            std::string value = text.substr(at + key.size(), end - at - key.size());
            const size_t start = value.find_first_not_of(" \t");
            value = start == std::string::npos ? "" : value.substr(start);
            return !value.empty() && value != "00:00:00:00:00:00" ? 1 : 0;
        }
        // On a last line without a newline this steps past the size, which ends the loop.
        at = end + 1;
    }
    return 0;
}
