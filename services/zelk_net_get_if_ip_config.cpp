/*
 * Reads the address and netmask of an interface from a key file: the DHCP lease information when
 * the interface uses DHCP, its ifcfg file otherwise. A missing lease file is waited for up to
 * three seconds, with the shared host lock held.
 */
#include <cstring>
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "services/internal/net_if.h"
#include "ylib_file.h"
#include "zelk_net.h"

int ZELKNetGetIfIPConfig(const char *szIfname, ZELKNETINFO *pNetInfo)
{
    YLIB_CHECK_ARG(((void *)0) != szIfname, -1);
    YLIB_CHECK_ARG(NULL != pNetInfo, -1);
    if (!ylib::net::IfnameSafe(szIfname)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::net::HostLock lock(ylib::net::HostLock::Mode::Shared);
    if (!lock.HeldOrTimeout())
        return -1;
    std::string path;
    if (BlZELKLnxIsDHCP(szIfname) == 1) {
        // Stored before the keys are read, so it is set even when the call then fails.
        pNetInfo->bootProto = ZELK_NET_BOOTPROTO_DHCP;
        path = ylib::net::DhcpInfoPath(szIfname);
        // The client may still be writing its lease file.
        for (int tries = 0; tries < 3 && ::access(path.c_str(), F_OK) != 0; ++tries)
            ::sleep(1);
    } else {
        pNetInfo->bootProto = ZELK_NET_BOOTPROTO_STATIC;
        path = ylib::net::IfcfgPath(szIfname);
    }
    // An empty value fails just like a missing key.
    if (YLIBCFileGetKeyValue(path.c_str(), "IPADDR", pNetInfo->szIP, sizeof(pNetInfo->szIP), 0) <=
        0)
        return -1;
    if (YLIBCFileGetKeyValue(path.c_str(), "NETMASK", pNetInfo->szMask, sizeof(pNetInfo->szMask),
                             0) <= 0)
        return -1;
    return 0;
}
