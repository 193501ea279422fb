/*
 * Switches on the PHP extension mbstring.so through the service library; a -1 from that call
 * becomes the step's own -1, and the result is logged either way.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "zelk_service.h"

extern "C" int UpdateForceEnableMbstring(void)
{
    int result = 0;
    if (ZELKServicePHPExtensionSet("mbstring.so", 1) == -1) {
        STEP_LOG("Failed to enable php extension [mbstring.so], zelkerr=[0x%04X %s:%d]",
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        result = -1;
    }
    STEP_LOG_ERR_EQ("UpdateForceEnableMbstring", result);
    return result;
}
