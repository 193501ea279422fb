/*
 * Looks up one network interface, by position in the interface list or by IP address when szIP is
 * given, and fills pNetInfo with its name, hardware address, running flag and address settings.
 * The result is 1 when filled, 0 when no interface matches and -1 on an error. The struct is left
 * untouched until a match is found; ZELKNetGetIfIPConfig then completes it.
 */
#include <cstring>
#include <new>
#include <syslog.h>
#include <vector>

#include "core/internal/log.h"
#include "services/internal/net_if.h"
#include "zelk_net.h"

int ZELKNetGetCard1(int index, const char *szIP, ZELKNETINFO *pNetInfo)
{
    if (pNetInfo == nullptr ||
        (szIP == nullptr && (index < 0 || index >= ZELK_NET_IF_LIST_MAX))) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // ZELKNetGetIfIPConfig takes the same shared lock again while this one is still held.
    ylib::net::HostLock lock(ylib::net::HostLock::Mode::Shared);
    if (!lock.HeldOrTimeout())
        return -1;
    std::vector<YLIBNETIFINFO> list;
    try {
        list.resize(ZELK_NET_IF_LIST_MAX);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    const int count = YLIBNetGetInterfaceInfo(list.data(), ZELK_NET_IF_LIST_MAX,
                                              ZELK_NET_KIND_LINKS);
    if (count < 0) {
        syslog(LOG_ERR, "%s(%d): %s", __func__, __LINE__, "Get interface info fail.");
        return -1;
    }
    if (count == 0) {
        syslog(LOG_ERR, "%s(%d): %s", __func__, __LINE__, "No interface.");
        return 0;
    }
    if (index >= count)
        return 0;
    const YLIBNETIFINFO *chosen = nullptr;
    if (szIP == nullptr) {
        chosen = &list[index];
    } else {
        // The current address of each interface is compared as text, and the first match ends the
        // search.
        for (int i = 0; i < count && chosen == nullptr; ++i) {
            char szAddr[20] = "";
            if (ZELKLnxGetIP(list[i].szName, szAddr, sizeof(szAddr)) == 1 &&
                std::strcmp(szAddr, szIP) == 0)
                chosen = &list[i];
        }
        if (chosen == nullptr)
            return 0;
    }
    std::memset(pNetInfo, 0, sizeof(*pNetInfo));
    // At most 15 characters go into the zeroed struct, so the name stays terminated.
    std::memcpy(pNetInfo->szName, chosen->szName, strnlen(chosen->szName, 15));
    std::memcpy(pNetInfo->hwaddr, chosen->hwaddr, sizeof(pNetInfo->hwaddr));
    // Only the value 2 counts as running; a 1 in the list is reported as 0.
    pNetInfo->running = chosen->running == 2 ? 1 : 0;
    if (ZELKNetGetIfIPConfig(pNetInfo->szName, pNetInfo) != 0)
        return -1;
    return 1;
}
