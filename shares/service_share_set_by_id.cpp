/*
 * Sets a service up by id, on the volume it is already linked to or else on one that
 * ZELKServiceNewVolumeGet picks.
 */
#include "zelk_service.h"

#include <cstring>

#include "core/internal/log.h"

int ZELKServiceShareSetById(int id)
{
    ZELKSERVICEINFO info;
    std::memset(&info, 0, sizeof info);
    if (ZELKServiceSettingGet(id, &info) < 0)
        return -1;
    char szVolume[ZELK_SERVICE_TEXT_SIZE] = "";
    if (info.linked != 0) {
        // Copies the full buffer size, so the field must be at least ZELK_SERVICE_TEXT_SIZE bytes.
        std::memcpy(szVolume, info.szVolume, sizeof szVolume);
    } else if (ZELKServiceNewVolumeGet(&info, szVolume, sizeof szVolume) != 1) {
        return -1;
    }
    if (ZELKServiceSet(id, szVolume) != 0) {
        YLOG_ERR("Failed to set service share %s: volume = %s", info.szName, szVolume);
        return -1;
    }
    return 0;
}
