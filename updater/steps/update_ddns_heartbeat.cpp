/*
 * Sets enable_heartbeat to yes in the DDNS configuration without looking at its earlier value; a
 * negative result fails the step.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"

extern "C" int UpdateDDNSHeartbeat(void)
{
    constexpr const char *kFile = "/etc/ddns.conf";
    if (YLIBCFileSetKeyValue(kFile, "enable_heartbeat", "yes", "%s=%s\n") < 0) {
        STEP_LOG("YLIBCFileSetKeyValue %s failed", kFile);
        return -1;
    }
    return 0;
}
