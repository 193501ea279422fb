/*
 * Looks up the IPv4 setting of a link interface in its configuration files, not on the live
 * interface.
 */
#include <string>

#include "core/internal/log.h"
#include "services/internal/net_if.h"
#include "ylib_file.h"
#include "zelk_net.h"

int ZELKLnxGetIP(const char *szIfname, char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Emptied first, so that the early returns below leave a valid empty string.
    szBuf[0] = '\0';
    if (!ylib::net::IfnameSafe(szIfname)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (BlZELKNetIsDevTypeMatch(szIfname, ZELK_NET_KIND_LINKS) != 1)
        return 0;
    // With DHCP the address is in the lease information, otherwise in the interface's own
    // configuration.
    const std::string path = BlZELKLnxIsDHCP(szIfname) == 1 ? ylib::net::DhcpInfoPath(szIfname)
                                                            : ylib::net::IfcfgPath(szIfname);
    // An absent or empty address counts as failure, just as an unreadable file does.
    if (YLIBCFileGetKeyValue(path.c_str(), "IPADDR", szBuf, cbBuf, 0) <= 0) {
        szBuf[0] = '\0';
        YLOG_ERR("Failed to YLIBCFileGetKeyValue(IPADDR) zelkerr=[0x%04X]", YLIBCErrorGetCode());
        return -1;
    }
    return 1;
}
