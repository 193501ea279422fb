#include "updater/steps/internal/pass_code.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "zelk_backup.h"

extern "C" int UpdateS3NetbkpConf(void)
{
    updt::steps::BackupSets all(ZELK_BKP_KIND_S3);
    all.count = ZELKBackupConfGetAll(&all.sets, ZELK_BKP_KIND_S3);
    if (all.count < 0) {
        all.count = 0;
        STEP_LOG("ZELKBackupConfGetAll() failed!!\n");
        return -1;
    }
    int result = 0;
    for (int i = 0; i < all.count; ++i) {
        auto *set = static_cast<ZELKNETBKPS3CONF *>(all.sets[i]);
        if (set == nullptr || set->szSecretKey == nullptr || set->szSecretKey[0] == '\0') continue;
        // A text that does not re-encipher stays as it is in the file.
        if (!updt::steps::ReencipherField(set->szSecretKey)) {
            result = -1;
            continue;
        }
        if (ZELKNetBkpS3ConfSetOne(set->szSetName, set) != 0) {
            STEP_LOG("ZELKNetBkpS3ConfSetOne() failed!!\n");
            result = -1;
        }
    }
    STEP_LOG_ERR_COLON("UpdateS3NetbkpConf", result);
    return result;
}
