/*
 * Deletes the snapshot-origin layer of one space through the general virtual space call, and logs
 * the error details when that fails.
 */
#include "core/internal/log.h"
#include "zelk_vspace.h"

extern "C" int ZELKSpaceSnapshotOriginRemove(SPACE_INFO *pSpace)
{
    if (ZELKVirtualSpaceDelete(pSpace, VSPACE_TYPE_SNAPSHOT_ORG, nullptr, 0) != 0) {
        YLOG_ERR("failed to delete snapshot_origin on [%s] [0x%04X %s:%d]",
                 pSpace != nullptr ? pSpace->szReference : "", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    return 0;
}
