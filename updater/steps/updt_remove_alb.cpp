/*
 * Switches bond0 from ALB mode to active-backup. A bond in another mode, or one whose settings
 * cannot be read, is left alone with result 0; only a failed set gives -1.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "zelk_net_linkaggr.h"

extern "C" int UPDTRemoveALB(void)
{
    int result = 0;
    ZELKNETLINKAGGR aggr{};
    if (ZELKNetLinkAggrGet("bond0", &aggr) == 0 && aggr.mode == ZELK_NET_LINKAGGR_ALB) {
        aggr.mode = ZELK_NET_LINKAGGR_ACTIVE_BACKUP;
        if (ZELKNetLinkAggrSet(&aggr) < 0)
            result = -1;
    }
    STEP_LOG_ERR_COLON("UPDTRemoveALB", result);
    return result;
}
