#include <cstring>
#include <vector>

#include "core/internal/log.h"
#include "zelk_net.h"

int BlZELKNetIsBonding(void)
{
    std::vector<YLIBNETIFINFO> list(ZELK_NET_IF_LIST_MAX);
    const int count = YLIBNetGetInterfaceInfo(list.data(), ZELK_NET_IF_LIST_MAX,
                                              ZELK_NET_KIND_LINKS);
    if (count < 0) {
        YLOG_ERR("Failed to get net interface, errno=0x%X", YLIBCErrorGetCode());
        return 0;
    }
    // Every port a slave of bond0 leaves bond0 as the only link.
    return count == 1 && std::strcmp(list[0].szName, "bond0") == 0 ? 1 : 0;
}
