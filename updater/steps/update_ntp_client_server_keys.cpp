#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_time.h"

#define NTP_KEYS_ERR_ARGS YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine()

// A failed rewrite ends the step: the next run then makes the rewrites
// left in their order, and the file ends as one whole run leaves it.
extern "C" int UpdateNtpClientServerKeys(void)
{
    char value[32] = "";
    const int got = YLIBCFileGetKeyValue(YLIB_INFO_CONF, "run_ntpd", value, sizeof value, 0);
    if (got <= 0) {
        STEP_LOG("Failed to get run_ntpd in /etc/zelkinfo.conf. [0x%04X %s:%d]", NTP_KEYS_ERR_ARGS);
    } else if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, ZELK_NTP_CLIENT_KEY, value, "%s=\"%s\"\n") <
               0) {
        STEP_LOG("Failed to add run_ntp_client in /etc/zelkinfo.conf. [0x%04X %s:%d]", NTP_KEYS_ERR_ARGS);
        return -1;
    } else if (YLIBCFileRemoveKey(YLIB_INFO_CONF, "run_ntpd") < 0) {
        STEP_LOG("Failed to remove run_ntpd in /etc/zelkinfo.conf. [0x%04X %s:%d]", NTP_KEYS_ERR_ARGS);
        return -1;
    }
    if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, ZELK_NTP_RUN_SERVER_KEY, "no", "%s=\"%s\"\n") < 0) {
        STEP_LOG("Failed to add run_ntp_server in /etc/zelkinfo.conf. [0x%04X %s:%d]", NTP_KEYS_ERR_ARGS);
        return -1;
    }
    return 0;
}
