/*
 * Runs the same shares-to-folders conversion over the local, network and S3 backup configurations,
 * in that order. The first negative result ends the step with -1, leaving the later configurations
 * unvisited.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "zelk_backup.h"

extern "C" int UpdateBkpSharesToFolders(void)
{
    if (UPDTBkpSharesToFolders(ZELK_LOCALBKP_CONF) < 0) {
        STEP_LOG("Failed to UpdateLocalBkpConf");
        return -1;
    }
    if (UPDTBkpSharesToFolders(ZELK_NETBKP_CONF) < 0) {
        STEP_LOG("Failed to UpdateNetBkpConf");
        return -1;
    }
    if (UPDTBkpSharesToFolders(ZELK_NETBKPS3_CONF) < 0) {
        STEP_LOG("Failed to UpdateS3BkpConf");
        return -1;
    }
    return 0;
}
