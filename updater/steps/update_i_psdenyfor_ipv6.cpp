/*
 * Converts two IP list files in turn; a failure in the first does not stop the second, but gives
 * -1.
 */
#include <initializer_list>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

extern "C" int UpdateIPsdenyforIPv6(void)
{
    int result = 0;
    for (const char *path : {"/etc/zelkIPs.deny", "/tmp/login_fail.list"})
        if (UPDTConvertIPListFile(path) < 0)
            result = -1;
    STEP_LOG("%s, err = %d", "UpdateIPsdenyforIPv6", result);
    return result;
}
