/*
 * Puts a saved MTU back on eth0: 1 means the call went through, 0 a null text or failure.
 */
#include "core/internal/log.h"
#include "updt_board.h"
#include "zelk_net_mtu.h"

int UPDTRestoreEth0MTU(const char *szMtu)
{
    if (szMtu == nullptr)
        return 0;
    if (ZELKNetSetMTUValue(szMtu, "eth0") < 0) {
        YLOG_ERR("failed to change MTU Value of eth0 to %s.", szMtu);
        return 0;
    }
    YLOG_ERR("Change MTU Value of eth0 to %s.", szMtu);
    return 1;
}
