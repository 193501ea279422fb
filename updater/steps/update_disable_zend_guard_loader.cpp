/*
 * Turns the ZendGuardLoader.so PHP extension off by passing 0 as its state. A negative result is
 * logged with the library's error details and becomes -1.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "zelk_service.h"

extern "C" int UpdateDisableZendGuardLoader(void)
{
    if (ZELKServicePHPExtensionSet("ZendGuardLoader.so", 0) < 0) {
        STEP_LOG("Failed to disable php extension [ZendGuardLoader.so], zelkerr=[0x%04X %s:%d]",
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    STEP_LOG("%s", "Disable php extension [ZendGuardLoader.so]");
    return 0;
}
