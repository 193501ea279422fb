/*
 * Runs the library's upgrade of the recycle bin configuration; a negative result is logged with
 * its origin and returned as -1.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "zelk_share.h"

extern "C" int UpdateRecycleBinConf(void)
{
    if (ZELKShareRecycleBinConfUpgrade() < 0) {
        STEP_LOG("Upgrade recycle bin conf failed. [0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    return 0;
}
