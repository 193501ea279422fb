/*
 * Cuts the FTP passive port range down to at most 128 ports by lowering its upper end. Both ends
 * are read first, and a read error on either leaves the setting untouched and gives -1.
 */
#include <cstdio>
#include <cstdlib>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"

namespace {

// An absent key reads as 0; -1 on a read error.
int ReadFtpPort(const char *key, long &port)
{
    char value[128] = "";
    const int rc = YLIBCFileGetKeyValue(YLIB_INFO_CONF, key, value, sizeof value, 0);
    if (rc < 0)
        return -1;
    // Text that does not start with a number also gives 0, as strtol does.
    port = rc == 0 ? 0 : strtol(value, nullptr, 10);
    return 0;
}

}  // namespace

extern "C" int UpdateFTPPassivePortRange(void)
{
    int result = 0;
    long low = 0;
    long high = 0;
    if (ReadFtpPort("ftplowport", low) < 0) {
        STEP_LOG("%s", "YLIBCFileGetKeyValue(SZF_ZELK_INFO, SZK_FTP_LOW_PORT) fail");
        result = -1;
    } else if (ReadFtpPort("ftphighport", high) < 0) {
        STEP_LOG("%s", "YLIBCFileGetKeyValue(SZF_ZELK_INFO, SZK_FTP_HIGH_PORT) fail");
        result = -1;
    } else if (high - low + 1 > 128) {
        char buf[32];
        // Both ends count, hence 127 and not 128: low 50000 with high 50999 spans 1000 ports, so
        // high becomes 50127.
        snprintf(buf, sizeof buf, "%ld", low + 127);
        if (YLIBCINFOSetKeyValue("ftphighport", buf) != 0) {
            STEP_LOG("YLIBCINFOSetKeyValue(SZK_FTP_HIGH_PORT, szBuf=[%s]) fail", buf);
            result = -1;
        }
    }
    STEP_LOG_ERR_EQ("UpdateFTPPassivePortRange", result);
    return result;
}
