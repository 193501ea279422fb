#include <cstring>

#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"

extern "C" int VSpaceOpSpaceInfoFill(const YLIBSZHASH *pHash, SPACE_INFO *pSpace)
{
    if (pHash == nullptr || pSpace == nullptr) {
        YLOG_ERR("BAD PARAMETERS");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Each path is written only when the layer is there (an absent layer
    // answers -1 and leaves the field as it was); a path too long for the
    // field is refused, never cut.
    char top[sizeof pSpace->szTopLayerPath] = {};
    if (VSpaceOpTopPathGet(pHash, top, sizeof top) == 0) {
        std::memcpy(pSpace->szTopLayerPath, top, sizeof top);
    }
    char snapshot[sizeof pSpace->szSnapshotLayerPath] = {};
    if (VSpaceOpLayerPathGet(pHash, VSPACE_TYPE_SNAPSHOT_ORG, snapshot, sizeof snapshot) == 0) {
        std::memcpy(pSpace->szSnapshotLayerPath, snapshot, sizeof snapshot);
    }
    return 0;
}
