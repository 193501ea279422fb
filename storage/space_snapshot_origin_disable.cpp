/*
 * Deletes the snapshot-origin layer of each enumerated volume. A volume that fails is logged and
 * the loop goes on, so the result is -1 only when the enumeration itself fails.
 */
#include "core/internal/log.h"
#include "zelk_vspace.h"

extern "C" int ZELKSpaceSnapshotOriginDisable(void)
{
    SPACE_INFO *list = nullptr;
    if (ZELKSpaceInfoEnum(ZELK_SPACE_TYPE_VOLUME, &list) < 0) {
        YLOG_ERR("Space enumeration fail\n");
        return -1;
    }
    for (SPACE_INFO *space = list; space != nullptr; space = space->next) {
        if (ZELKVirtualSpaceDelete(space, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, 0) != 0)
            YLOG_ERR("failed to delete snapshot_origin on [%s] [0x%04X %s:%d]", space->szReference,
                     YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
    }
    ZELKSpaceInfoListFree(list);
    return 0;
}
