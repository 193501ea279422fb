#include <cstdio>
#include <cstring>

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
    if (ZELKNetSetMTUValue("1500", "eth0") < 0) {
        YLOG_ERR("Failed to ifconfig MTU Value(1500) of eth0. ZELK_ERR=[0x%04X %s:%d]",
                 YLIBCErrorGetCode(), ErrFile(), YLIBCErrorGetLine());
        // Part of the change may have happened (the stored setting is written
        // even when the interface refuses): put the old value back, or the
        // configured MTU would be lost with nobody left to restore it.
        UPDTRestoreEth0MTU(szMtu);
        return 0;
    }
    YLOG_ERR("Change MTU Value of eth0 to 1500.");
    std::snprintf(szOldMtu, static_cast<size_t>(cbOldMtu), "%s", szMtu);
    return 1;
}
