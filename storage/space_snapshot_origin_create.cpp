/*
 * Creates the snapshot-origin layer of a space on the given device and records its path in the
 * space. A path already recorded means the layer exists, so a repeated call returns 0 and changes
 * nothing.
 */
#include "core/internal/log.h"
#include "storage/internal/snapshot_origin.h"
#include "storage/internal/vspace_layer.h"
#include "zelk_vspace.h"

extern "C" int ZELKSpaceSnapshotOriginCreate(SPACE_INFO *pSpace, const char *szDevice)
{
    if (pSpace == nullptr || szDevice == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (pSpace->szSnapshotLayerPath[0] != '\0')
        return 0;
    std::optional<std::string> path = ylib::snaporigin::DmCreate(szDevice, pSpace->szReference);
    if (!path)
        return -1;
    return ylib::vspace::CopyOut(*path, pSpace->szSnapshotLayerPath,
                                 sizeof pSpace->szSnapshotLayerPath) ? 0 : -1;
}
