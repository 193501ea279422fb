/*
 * Fills a ZELKSERVICEINFO from the service's table row and from the present state of its link. The
 * row gives the names, flags and link path; ZELKServiceVolumeGetByLink then reads that path and
 * gives the target, the volume and the return value.
 */
#include <cstdio>
#include <cstring>

#include "core/internal/log.h"
#include "services/internal/service_table.h"
#include "ylib_error.h"
#include "ylib_volume.h"
#include "zelk_service.h"

int ZELKServiceSettingGet(int id, PZELKSERVICEINFO pInfo)
{
    const zelk::service_table::Row *row = zelk::service_table::Find(id);
    if (pInfo == nullptr || row == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Fields set only under a condition, such as linked and external, rely on this clearing for
    // their 0.
    std::memset(pInfo, 0, sizeof *pInfo);
    pInfo->id = row->id;
    std::snprintf(pInfo->szName, sizeof pInfo->szName, "%s", row->name);
    std::snprintf(pInfo->szLinkPath, sizeof pInfo->szLinkPath, "%s/%s", ZELK_SERVICE_LINK_DIR,
                  row->link);
    std::snprintf(pInfo->szEnableKey, sizeof pInfo->szEnableKey, "%s", row->enableKey);
    pInfo->folderKind = row->folderKind;
    pInfo->tableFlag = row->tableFlag;
    pInfo->volumeKinds = row->volumeKinds != 0 ? row->volumeKinds : ZELK_VOLUME_INTERNAL;
    // Reads szName and folderKind from the same structure, so both must be filled before this
    // call.
    ZELKServiceFolderNameGet(pInfo, pInfo->szFolder, sizeof pInfo->szFolder);
    pInfo->supported = zelk::service_table::Supported(*row) ? 1 : 0;

    const int linked = ZELKServiceVolumeGetByLink(pInfo->szLinkPath, pInfo->szLinkValue,
                                                  sizeof pInfo->szLinkValue, pInfo->szVolume,
                                                  sizeof pInfo->szVolume);
    if (linked == 1)
        pInfo->linked = 1;
    // Tested by the text and not by linked: a link whose target folder is missing gives 0 but can
    // still name a volume.
    if (pInfo->szVolume[0] != '\0') {
        // Cleared so that an older error code is not logged as the parse's own.
        YLIBCErrorSetCode(0);
        VOLUME_PATH_INFO vol{};
        if (ZELKVolumePathParse(pInfo->szVolume, &vol) != 1)
            YLOG_ERR("Failed to check volume type: path=[%s], zelkerr=0x%04X", pInfo->szVolume,
                     YLIBCErrorGetCode());
        else if (vol.type & (ZELK_VOLUME_USB | ZELK_VOLUME_SATA))
            pInfo->external = 1;
    }
    return linked;
}
