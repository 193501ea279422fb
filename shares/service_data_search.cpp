/*
 * Finds the volume that holds a service's data, by the kind of folder the service keeps. Hidden
 * and database folders are looked for with a scan narrowed by the service's rule, while a share
 * folder is resolved through its share and uses neither pList nor the rule. The helper's result
 * goes back unchanged, with a log line when it is negative.
 */
#include "zelk_service.h"

#include "core/internal/log.h"
#include "shares/internal/service_place.h"

int ZELKServiceDataSearch(const struct _ZELKVOLINFOLIST *pList, const ZELKSERVICEINFO *psInfo,
                          char *szVolume, int cbVolume)
{
    if (psInfo == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const zelk::share::service::VolumeRule rule = zelk::share::service::RuleOf(*psInfo);
    int found = -1;
    switch (psInfo->folderKind) {
    case ZELK_SERVICE_FOLDER_HIDDEN:
    case ZELK_SERVICE_FOLDER_DATABASE:
        found = ZELKServiceIDataScan(pList, psInfo->szFolder, szVolume, cbVolume, rule.kinds,
                                     rule.fsExclusion);
        if (found < 0)
            syslog(LOG_ERR,
                   "%s(%d)[%X] Failed to Get Volume by Scan all volumes for service: share name "
                   "= %s",
                   __FILE_NAME__, __LINE__, YLIBCErrorGetCode(), psInfo->szName);
        return found;
    case ZELK_SERVICE_FOLDER_SHARE:
        found = ZELKServiceVolumeGetByShare(psInfo->szFolder, szVolume, cbVolume);
        if (found < 0)
            syslog(LOG_ERR,
                   "%s(%d)[%X] Failed to Get Volume by Share path for service: share name = %s",
                   __FILE_NAME__, __LINE__, YLIBCErrorGetCode(), psInfo->szName);
        return found;
    default:
        syslog(LOG_ERR, "%s(%d)[%X] Bad Share type %d for service: share name = %s",
               __FILE_NAME__, __LINE__, YLIBCErrorGetCode(), psInfo->folderKind, psInfo->szName);
        // Set after the log line, so that line still prints the error code from before this call's
        // own.
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
}
