/*
 * Hands the szServerPass2 field of the ZELK_BKP_KIND_NET sets to the shared ReencipherSets, then
 * logs and returns its result.
 */
#include "updater/steps/internal/pass_code.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "zelk_backup.h"

extern "C" int UpdateNetbkpConf(void)
{
    const int result = updt::steps::ReencipherSets(ZELK_BKP_KIND_NET, &ZELKNETBKPCONF::szServerPass2,
                                                    "ZELKNetBkpConfSetOne");
    STEP_LOG_ERR_COLON("UpdateNetbkpConf", result);
    return result;
}
