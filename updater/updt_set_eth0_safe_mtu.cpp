#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/internal/log.h"
#include "updt_board.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_net_mtu.h"

namespace {

const char *ErrFile()
{
    const char *sz = YLIBCErrorGetFile();
    return sz ? sz : "";
}

} // namespace

int UPDTSetEth0SafeMTU(char *szOldMtu, int cbOldMtu)
{
    if (szOldMtu == nullptr || cbOldMtu <= 0)
        return 0;
    if (YLIBCFileCheckKeyValue(YLIB_INFO_DEFAULTS_CONF, "supportMTU", "yes", 1) != 1)
        return 0;
    char szMtu[UPDT_MTU_TEXT_SIZE] = "";
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "eth0_mtu", szMtu, sizeof(szMtu), 0) <= 0) {
        YLOG_ERR("Failed to get MTU Value (eth0_mtu in /etc/zelkinfo.conf. ZELK_ERR=[0x%04X %s:%d]",
                 YLIBCErrorGetCode(), ErrFile(), YLIBCErrorGetLine());
        return 0;
    }
    if (std::strcmp(szMtu, "1500") == 0)
        return 0;
    // Only the interface is lowered; the stored "eth0_mtu" keeps the
    // configured value. Were it set to 1500 too, a run killed before its
    // clean-up would leave 1500 stored, and the next run would find nothing
    // to restore. Slow links do not take an MTU on the interface at all.
    NETETHINFO info{0, -1, -1};
    if (ZELKNetGetEthInfo(&info, "eth0") != 0) {
        YLOG_ERR("Can not get EthInfo(%X).", YLIBCErrorGetCode());
        YLOG_ERR("Failed to ifconfig MTU Value(1500) of eth0. ZELK_ERR=[0x%04X %s:%d]",
                 YLIBCErrorGetCode(), ErrFile(), YLIBCErrorGetLine());
        return 0;
    }
    if (info.speed != 1000 && info.speed != 10000)
        return 0;
    if (ZELKNetSetMTUEth("1500", "eth0") != 0) {
        YLOG_ERR("Failed to ifconfig MTU Value(1500) of eth0. ZELK_ERR=[0x%04X %s:%d]",
                 YLIBCErrorGetCode(), ErrFile(), YLIBCErrorGetLine());
        return 0;
    }
    // The link needs a moment to come back.
    ::sleep(5);
    YLOG_ERR("Change MTU Value of eth0 to 1500.");
    std::snprintf(szOldMtu, static_cast<size_t>(cbOldMtu), "%s", szMtu);
    return 1;
}
