/*
 * Moves a machine that still uses the old default NTP server to the new default by reading the NTP
 * settings, changing the server name and storing them; any other server stays as it is.
 */
#include <cstdio>
#include <cstring>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "zelk_time.h"

extern "C" int UpdateNTPServer(void)
{
    ZELKNTPINFO info{};
    if (ZELKNtpGet(&info) < 0) {
        STEP_LOG("ZELKNtpGet() failed!!, zelkerr=[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        STEP_LOG_ERR_COLON("UpdateNTPServer", -1);
        return -1;
    }
    if (!info.blClient) {
        STEP_LOG("NTP doesn't run");
    } else if (strcmp(info.szServer, UPDT_NTP_OLD_DEFAULT_SERVER) == 0) {
        snprintf(info.szServer, sizeof info.szServer, "%s", UPDT_NTP_NEW_DEFAULT_SERVER);
        // A failed store is only logged: the step still returns 0, and -1 is left to a failed
        // read.
        if (ZELKNtpSetEx(&info) != 1)
            STEP_LOG("ZELKNtpSetEx() failed!!, zelkerr=[0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
    }
    STEP_LOG_ERR_COLON("UpdateNTPServer", 0);
    return 0;
}
