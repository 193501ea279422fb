/*
 * Chooses the resolver file that the DNS settings should be taken from, or null when there is
 * none.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "ylib_proc.h"
#include "zelk_net.h"
#include "zelk_service.h"

namespace {

bool DnsSourceExists(const char *szPath)
{
    struct stat st;
    return ::stat(szPath, &st) == 0;
}

} // namespace

const char *ZELKNetDnsSourceGet(int blStatic)
{
    if (blStatic) {
        // Only a regular file will do for the static server.
        struct stat st;
        return ::stat(ZELK_NET_RESOLV_STATIC, &st) == 0 && S_ISREG(st.st_mode)
                   ? ZELK_NET_RESOLV_STATIC
                   : nullptr;
    }
    // PPPoE goes before DHCP, but its file counts only while the connection is running; a leftover
    // one is passed over.
    if (DnsSourceExists(ZELK_NET_RESOLV_PPPOE) && ZELKServicePPPoEIsRunning(0) == 1)
        return ZELK_NET_RESOLV_PPPOE;
    if (!DnsSourceExists(ZELK_NET_RESOLV_DHCP))
        return nullptr;
    if (YLIBCProcIsProcAlive("/sbin/dhcpcd") == 1)
        return ZELK_NET_RESOLV_DHCP;
    // Settings of a client that no longer runs must not come back later.
    ::unlink(ZELK_NET_RESOLV_DHCP);
    return nullptr;
}
