/*
 * Asks WINIQuery1 whether the machine is joined to a domain and reduces the answer to 1 or 0; a
 * failed query is logged and counts as not joined.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "zelk_wins.h"

extern "C" int MigrateIsDomainEnabled(void)
{
    char buf[256] = "";
    int joined = 0;
    if (WINIQuery1(buf, sizeof buf, &joined, nullptr) != 0) {
        STEP_LOG("Failed to WINIQuery1.[0x%04X %s:%d]", YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                 YLIBCErrorGetLine());
        return 0;
    }
    return joined ? 1 : 0;
}
