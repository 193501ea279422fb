#include "core/internal/log.h"
#include "services/internal/net_if.h"
#include "zelk_net_mtu.h"

int ZELKNetGetBondMaster(const char *szIfname, char *szMaster)
{
    if (!ylib::net::IfnameFits(szIfname) || szMaster == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // No interface of this system is a bond slave as far as the MTU
    // settings are concerned.
    return 0;
}
