/*
 * Inserts a port name into a bond's sorted port table, refusing a duplicate or a full table.
 * ZELKNetLinkAggrOptSlaveFind depends on this order for its binary search.
 */
#include <cstring>

#include "core/internal/log.h"
#include "zelk_net_linkaggr.h"

int ZELKNetLinkAggrOptSlaveAdd(ZELKNETLINKAGGR *pAggr, const char *szSlave)
{
    if (pAggr == nullptr || szSlave == nullptr || pAggr->nSlave < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (pAggr->nSlave >= ZELK_NET_LINKAGGR_SLAVES_MAX) {
        YLIB_SET_ERR(ZELK_ERR_LINKAGGR_FULL);
        return -1;
    }
    // Longer names are cut to 15 characters, and the zero fill keeps equal names equal in all 16
    // bytes.
    char szName[16] = {};
    std::memcpy(szName, szSlave, ::strnlen(szSlave, 15));
    // The table stays sorted: the new name goes where a sort would put it.
    int at = 0;
    while (at < pAggr->nSlave && std::strncmp(pAggr->szSlave[at], szName, 16) < 0)
        ++at;
    if (at < pAggr->nSlave && std::strncmp(pAggr->szSlave[at], szName, 16) == 0) {
        YLIB_SET_ERR(ZELK_ERR_LINKAGGR_DUPLICATE);
        return -1;
    }
    // With eth0 and eth2 in the table, eth1 gets at = 1, and one entry moves from slot 1 to slot
    // 2.
    std::memmove(pAggr->szSlave[at + 1], pAggr->szSlave[at],
                 sizeof(pAggr->szSlave[0]) * static_cast<size_t>(pAggr->nSlave - at));
    std::memcpy(pAggr->szSlave[at], szName, sizeof(szName));
    ++pAggr->nSlave;
    return 0;
}
