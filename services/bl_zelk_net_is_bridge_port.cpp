/*
 * Answers 1 when the interface has a readable "brport" entry in sysfs, and 0 otherwise, refused
 * names included.
 */
#include <string>
#include <unistd.h>

#include "services/internal/net_if.h"
#include "zelk_net.h"

int BlZELKNetIsBridgePort(const char *szIfname)
{
    if (!ylib::net::IfnameSafe(szIfname))
        return 0;
    const std::string path = std::string("/sys/class/net/") + szIfname + "/brport";
    return ::access(path.c_str(), R_OK) == 0 ? 1 : 0;
}
