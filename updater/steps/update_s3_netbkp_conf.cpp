/*
 * Re-enciphers the secret key of the S3 backup sets through the shared ReencipherSets; the member
 * pointer tells it which field to change.
 */
#include "updater/steps/internal/pass_code.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "zelk_backup.h"

extern "C" int UpdateS3NetbkpConf(void)
{
    const int result = updt::steps::ReencipherSets(ZELK_BKP_KIND_S3, &ZELKNETBKPS3CONF::szSecretKey,
                                                    "ZELKNetBkpS3ConfSetOne");
    STEP_LOG_ERR_COLON("UpdateS3NetbkpConf", result);
    return result;
}
