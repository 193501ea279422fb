/*
 * Reads the "workgroup" key of the Samba configuration into a buffer that is zeroed first; a read
 * result of 0 or less is a failure.
 */
#include <cstring>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "zelk_wins.h"

extern "C" int ZELKWinWorkgroupGet(char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::memset(szBuf, 0, static_cast<size_t>(cbBuf));
    if (YLIBCFileGetKeyValue(ZELK_SMB_CONF, "workgroup", szBuf, cbBuf, 0) <= 0) {
        YLOG_ERR("Failed to get workgroup information.");
        return -1;
    }
    return 0;
}
