/*
 * Turns the snapshot-origin setting on and creates the layer on each enumerated volume. The
 * setting is written first and goes back to "no" when the attempt counts as failed. No layers are
 * taken down then, since that outcome means no creation succeeded.
 */
#include "core/internal/log.h"
#include "ylib_info.h"
#include "zelk_vspace.h"

extern "C" int ZELKSpaceSnapshotOriginEnable(void)
{
    bool on = false;
    if (YLIBCINFOSetKeyValue(SNAPSHOT_ORIGIN_SETTING, "yes") != 0) {
        YLOG_ERR("failed to set key value [%s] to yes", SNAPSHOT_ORIGIN_SETTING);
    } else {
        SPACE_INFO *list = nullptr;
        if (ZELKSpaceInfoEnum(ZELK_SPACE_TYPE_VOLUME, &list) < 0) {
            YLOG_ERR("Space enumeration fail\n");
        } else {
            int done = 0;
            int failed = 0;
            for (SPACE_INFO *space = list; space != nullptr; space = space->next) {
                if (ZELKVirtualSpaceCreate(space, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, nullptr, 0) !=
                    0) {
                    YLOG_ERR("failed to create snapshot-origin on [%s] [0x%04X %s:%d]",
                             space->szReference, YLIBCErrorGetCode(), YLIBCErrorGetFile(),
                             YLIBCErrorGetLine());
                    ++failed;
                } else {
                    ++done;
                }
            }
            // One success is enough: 3 done and 1 failed counts as on, 0 done and 2 failed does
            // not. With no volumes both counts are 0, and that is on as well.
            on = failed == 0 || done > 0;
        }
        ZELKSpaceInfoListFree(list);
    }
    if (on)
        return 0;
    if (YLIBCINFOSetKeyValue(SNAPSHOT_ORIGIN_SETTING, "no") != 0)
        YLOG_ERR("failed to set key value [%s] to no", SNAPSHOT_ORIGIN_SETTING);
    return -1;
}
