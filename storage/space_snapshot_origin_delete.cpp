/*
 * Removes the snapshot-origin layer of a space. An empty recorded path means there is nothing to
 * remove and returns 0.
 */
#include <cstring>

#include "core/internal/log.h"
#include "storage/internal/snapshot_origin.h"
#include "zelk_vspace.h"

extern "C" int ZELKSpaceSnapshotOriginDelete(SPACE_INFO *pSpace)
{
    if (pSpace == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (pSpace->szSnapshotLayerPath[0] == '\0')
        return 0;
    if (!ylib::snaporigin::DmRemove(pSpace->szReference, pSpace->szSnapshotLayerPath)) {
        YLOG_ERR("Deleting snapshot-origin of %s fail\n", pSpace->szPath);
        return -1;
    }
    // Cleared only after the removal worked: a failed one keeps its path and can be tried again.
    std::memset(pSpace->szSnapshotLayerPath, 0, sizeof pSpace->szSnapshotLayerPath);
    return 0;
}
