/*
 * Tells whether an interface's configuration file sets BOOTPROTO to "dhcp", read under the shared
 * host lock. A 0 covers another protocol, a bad name and a failure alike. The query can also
 * change the file, as a missing protocol is filled in.
 */
#include <cstring>
#include <string>
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/net_if.h"
#include "ylib_file.h"
#include "zelk_net.h"

int BlZELKLnxIsDHCP(const char *szIfname)
{
    // The name becomes part of a file path, so it is checked before IfcfgPath uses it.
    if (szIfname == nullptr || *szIfname == '\0' || !ylib::net::IfnameSafe(szIfname)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    ylib::net::HostLock lock(ylib::net::HostLock::Mode::Shared);
    if (!lock.Held()) {
        syslog(LOG_ERR, "%s(%d) YLIBCFileLock failed.", __func__, __LINE__);
        return 0;
    }
    const std::string path = ylib::net::IfcfgPath(szIfname);
    char szProto[16] = "";
    if (YLIBCFileGetKeyValue(path.c_str(), "BOOTPROTO", szProto, sizeof(szProto), 0) <= 0) {
        syslog(LOG_ERR, "%s(%d) Get BOOTPROTO failed.(%X)", __func__, __LINE__,
               YLIBCErrorGetCode());
        // An interface without a protocol is brought up static: say so in
        // its file, so every later reader agrees.
        if (YLIBCFileSetKeyValue(path.c_str(), "BOOTPROTO", "static", "%s=%s\n") < 0)
            syslog(LOG_ERR, "%s(%d) YLIBCFileSetKeyValue(%s, BOOTPROTO, static) failed.(%X)",
                   __func__, __LINE__, path.c_str(), YLIBCErrorGetCode());
        return 0;
    }
    // The match is exact and case-sensitive, so "DHCP" gives 0.
    return std::strcmp(szProto, "dhcp") == 0 ? 1 : 0;
}
