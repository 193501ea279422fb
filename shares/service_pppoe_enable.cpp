/*
 * Switches PPPoE on or off by saving "pppoe_enable" and then running the start or stop program. A
 * failed start sets the switch back to "no"; the stop program's status is ignored.
 */
#include "core/internal/log.h"
#include "core/internal/rc_script.h"
#include "ylib_info.h"
#include "zelk_service.h"

int ZELKServicePPPoEEnable(int op)
{
    YLIB_CHECK_ARG((op == 1 || op == 0), -1);
    if (op == 1) {
        if (YLIBCINFOSetKeyValue("pppoe_enable", "yes") != 0) {
            YLIBCINFOSetKeyValue("pppoe_enable", "no");
            return -1;
        }
        // Run directly, its streams on /dev/null: no shell line.
        const int status = ylib::rc::RunProgram(ZELK_PPPOE_START, {});
        if (status == 0)
            return 0;
        YLIBCINFOSetKeyValue("pppoe_enable", "no");
        // This one status reaches the caller unchanged; other failures become -1.
        return status == ZELK_PPPOE_START_STATUS_19 ? ZELK_PPPOE_START_STATUS_19 : -1;
    }
    if (YLIBCINFOSetKeyValue("pppoe_enable", "no") != 0) {
        YLIBCINFOSetKeyValue("pppoe_enable", "yes");
        return -1;
    }
    ylib::rc::RunProgram(ZELK_PPPOE_STOP, {});
    return 0;
}
