#include <unistd.h>

#include "core/internal/log.h"
#include "services/internal/net_if.h"
#include "zelk_net_mtu.h"

int ZELKNetSetMTUValue(const char *szValue, const char *szIfname)
{
    if (szValue == nullptr || !ylib::net::IfnameFits(szIfname)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    bool failed = false;
    NETETHINFO info{0, -1, -1};
    if (ZELKNetGetEthInfo(&info, szIfname) != 0) {
        YLOG_ERR("Can not get EthInfo(%X).", YLIBCErrorGetCode());
        info.speed = 100;
        failed = true;
    }
    // Only gigabit links take a changed MTU on the interface itself; the
    // link needs a moment to come back afterwards.
    if (info.speed == 1000 || info.speed == 10000) {
        if (ZELKNetSetMTUEth(szValue, szIfname) != 0) {
            YLOG_ERR("Failed to ifconfig MTU Value(0x%04X)", YLIBCErrorGetCode());
            failed = true;
        }
        ::sleep(5);
    }
    if (ZELKNetConfSetMTUValue(szValue, szIfname) != 0) {
        YLOG_ERR("Failed to ifconfig MTU Value(0x%04X)", YLIBCErrorGetCode());
        return -1;
    }
    return failed ? -1 : 0;
}
