/*
 * Looks for one interface name among the interfaces of the given kind and answers 1 or 0; a name
 * not listed sets ZELK_ERR_NET_ABSENT.
 */
#include <cstring>
#include <vector>

#include "core/internal/log.h"
#include "zelk_net.h"

int BlZELKNetIsDevTypeMatch(const char *szIfname, int kind)
{
    if (szIfname == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    std::vector<YLIBNETIFINFO> list(ZELK_NET_IF_LIST_MAX);
    const int count = YLIBNetGetInterfaceInfo(list.data(), ZELK_NET_IF_LIST_MAX, kind);
    if (count < 0) {
        YLOG_ERR("Failed to YLIBNetGetInterfaceInfo(0x%X)=[%d], zelkerr=[0x%04X]", kind, count,
                 YLIBCErrorGetCode());
        return 0;
    }
    // The bounded compare alone would match a longer name that agrees in its first sizeof(szName)
    // bytes, so the length is tested too.
    for (int i = 0; i < count; ++i)
        if (std::strncmp(list[i].szName, szIfname, sizeof(list[i].szName)) == 0 &&
            std::strlen(szIfname) < sizeof(list[i].szName))
            return 1;
    YLIB_SET_ERR(ZELK_ERR_NET_ABSENT);
    return 0;
}
