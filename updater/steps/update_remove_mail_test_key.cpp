/*
 * Removes the key eventtest from the system configuration; a library result of 0 counts as a
 * failure like a negative one.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"

extern "C" int UpdateRemoveMailTestKey(void)
{
    if (YLIBCFileRemoveKey(YLIB_INFO_CONF, "eventtest") <= 0) {
        STEP_LOG("Fail to remove key [eventtest] from %s, zelkerr=[0x%04X]", YLIB_INFO_CONF,
                 YLIBCErrorGetCode());
        return -1;
    }
    STEP_LOG("%s", "UpdateRemoveMailTestKey");
    return 0;
}
