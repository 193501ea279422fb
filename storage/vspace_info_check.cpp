/*
 * Refreshes the layer paths of a space from the status file. A space without an entry there is a
 * valid result: the call returns 0 and both paths stay empty.
 */
#include <cstring>

#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"

namespace ylib::vspace {

int SpaceLayerCheck(SPACE_INFO *pSpace, bool statusThere)
{
    if (pSpace == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Cleared before anything can fail, so no path of an earlier state survives.
    std::memset(pSpace->szTopLayerPath, 0, sizeof pSpace->szTopLayerPath);
    std::memset(pSpace->szSnapshotLayerPath, 0, sizeof pSpace->szSnapshotLayerPath);
    // The return value is 0 although an error code is set: the code tells that no entry was read.
    if (!statusThere) {
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return 0;
    }
    PYLIBSZHASH hash = NewEntryHash();
    if (hash == nullptr) {
        return -1;
    }
    VSPACE_LAYER_CRITERIA criteria{nullptr, pSpace->szPath};
    int result = 0;
    if (ZELKVirtualSpaceLayerGet(VSPACE_LAYER_STATUS_FILE, &criteria, &hash, nullptr) != 0) {
        result = YLIBCErrorGetCode() == YLIB_ERR_NOT_FOUND ? 0 : -1;
    } else if (VSpaceOpSpaceInfoFill(hash, pSpace) != 0) {
        YLOG_ERR("Failed to fill virtual space [%s]", pSpace->szPath);
        result = -1;
    }
    // Both outcomes of the lookup meet here, so the table is freed exactly once.
    YLIBCSzHashFree(hash);
    return result;
}

}  // namespace ylib::vspace

extern "C" int ZELKVirtualSpaceInfoCheck(SPACE_INFO *pSpace)
{
    return ylib::vspace::SpaceLayerCheck(pSpace, true);
}
