/*
 * Finds a port in a bond's table by binary search and returns its slot, or -1. The table must be
 * sorted as ZELKNetLinkAggrOptSlaveAdd leaves it.
 */
#include <cstring>

#include "core/internal/log.h"
#include "zelk_net.h"
#include "zelk_net_linkaggr.h"

int ZELKNetLinkAggrOptSlaveFind(const ZELKNETLINKAGGR *pAggr, const char *szSlave)
{
    if (pAggr == nullptr || szSlave == nullptr || pAggr->nSlave < 0 ||
        pAggr->nSlave > ZELK_NET_LINKAGGR_SLAVES_MAX) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // An empty table gives high = -1, so the loop is skipped and the port is reported absent.
    int low = 0, high = pAggr->nSlave - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const int cmp = std::strncmp(pAggr->szSlave[mid], szSlave, 16);
        if (cmp == 0)
            return mid;
        if (cmp < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    YLIB_SET_ERR(ZELK_ERR_NET_ABSENT);
    return -1;
}
