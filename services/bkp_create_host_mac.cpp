/*
 * Builds a name from the host name and a network card's hardware address, for example
 * "nas_0A1B2C3D4E5F". The buffer is written only after both lookups succeed.
 */
#include <cstdio>

#include "core/internal/log.h"
#include "zelk_backup.h"
#include "zelk_net.h"

int ZELKBkpCreateHostMac(char *buf, int size)
{
    if (buf == nullptr || size <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char host[64] = "";
    if (ZELKLnxGetHostname(host) < 1) {
        ZELKBackupLog(0, ZELK_BKP_LOG_GENERAL, "%s:%d ZELKLnxGetHostname() failed!! zelkerr=[0x%04X]",
                      __FILE_NAME__, __LINE__, YLIBCErrorGetCode());
        return -1;
    }
    ZELKNETINFO card{};
    if (ZELKNetGetCard1(0, nullptr, &card) <= 0) {
        ZELKBackupLog(0, ZELK_BKP_LOG_GENERAL, "%s:%d ZELKNetGetCard1() failed!! zelkerr=[0x%04X]",
                      __FILE_NAME__, __LINE__, YLIBCErrorGetCode());
        return -1;
    }
    // The suffix takes 13 characters, "_" and six bytes of two digits. With a host name of up to
    // 63 characters, 77 bytes hold the longest result and its NUL.
    std::snprintf(buf, static_cast<std::size_t>(size), "%s_%02X%02X%02X%02X%02X%02X", host,
                  card.hwaddr[0], card.hwaddr[1], card.hwaddr[2], card.hwaddr[3], card.hwaddr[4],
                  card.hwaddr[5]);
    return 0;
}
