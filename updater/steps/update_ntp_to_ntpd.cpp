/*
 * Carries the value of run_ntpdate over to run_ntpd, then drops ntpdate from the crontab; the
 * second part runs even when the first failed, and a failed change in either gives -1.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_schedule.h"

#define NTPD_ERR_ARGS YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine()

extern "C" int UpdateNtpToNtpd(void)
{
    int result = 0;
    char value[32] = "";
    const int got = YLIBCFileGetKeyValue(YLIB_INFO_CONF, "run_ntpdate", value, sizeof value, 0);
    // No value to move is logged but is no failure, so a run after the key was moved can still
    // return 0.
    if (got <= 0) {
        STEP_LOG("Failed to get run_ntpdate in /etc/zelkinfo.conf.[0x%04X %s:%d]", NTPD_ERR_ARGS);
    } else if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, "run_ntpd", value, "%s=\"%s\"\n") < 0) {
        // The old key has not been touched yet, so a later run can copy it again.
        STEP_LOG("Failed to add run_ntpd in /etc/zelkinfo.conf.[0x%04X %s:%d]", NTPD_ERR_ARGS);
        result = -1;
    } else if (YLIBCFileRemoveKey(YLIB_INFO_CONF, "run_ntpdate") < 0) {
        STEP_LOG("Failed to remove run_ntpdate in /etc/zelkinfo.conf.[0x%04X %s:%d]", NTPD_ERR_ARGS);
        result = -1;
    }
    if (ZELKCrontabUpdate("/usr/sbin/ntpdate", nullptr, 0) != 0) {
        STEP_LOG("Failed to remove ntpdate in /etc/crontab.[0x%04X %s:%d]", NTPD_ERR_ARGS);
        result = -1;
    }
    STEP_LOG("updater: %s, err=%d", "UpdateNtpToNtpd", result);
    return result;
}
