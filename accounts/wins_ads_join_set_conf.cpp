/*
 * Joins the domain and then updates the configuration, which stays untouched by this step when the
 * join fails.
 */
#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int WINIAdsJoinSetConf(PZELKWINJOIN pCtx, int blSign)
{
    if (WINICheckAndJoinDomain(pCtx, 1, blSign) != 0) {
        YLOG_ERR("check and join failed (%d) (%d)", -1, blSign);
        return -1;
    }
    // WINICheckAndJoinDomain sets the state for its own failures, so only this one is recorded
    // here.
    if (ErrWINISmbConfModify1(pCtx, 1, blSign) != 0) {
        YLOG_ERR("modify configuration failed (%d)", -1);
        WINIStateSet("WINIAdsJoinSetConf", ZELK_WIN_STATE_ERROR);
        return -1;
    }
    return 0;
}
