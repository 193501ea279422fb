/*
 * Fills the snapshot-origin row of the layer table by passing each slot on to the snapshot-origin
 * library calls. The operations answer 0 or -1, while the two questions, whether the layer applies
 * and whether it is supported, answer 1 or 0. The row has no configuration of its own, so its
 * configuration slots are empty.
 */
#include "core/internal/log.h"
#include "storage/internal/vspace_layer.h"
#include "storage/internal/vspace_layers.h"
#include "ylib_file.h"
#include "ylib_info.h"

namespace ylib::vspace {

int SnapshotOrg_Create(const VSPACE_CREATE_ARG *arg, char *out)
{
    if (arg == nullptr || arg->szDevice == nullptr || arg->pSpace == nullptr || out == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ZELKSpaceSnapshotOriginCreate(arg->pSpace, arg->szDevice) != 0) {
        YLOG_ERR("Failed to create snapshot-origin of %s is failed", arg->szDevice);
        return -1;
    }
    // The path is looked up by the space's reference, not by the device the origin was made on.
    // The string is ours to free, which must wait until CopyOut has read it.
    char *path = ZELKSpaceSnapshotOriginPathGet(arg->pSpace->szReference);
    const bool ok = path != nullptr && CopyOut(path, out, VSPACE_PATH_SIZE);
    SnapshotOriginPathFree(path);
    return ok ? 0 : -1;
}

int SnapshotOrg_Delete(const VSPACE_DELETE_ARG *arg)
{
    if (arg == nullptr || arg->pSpace == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ZELKSpaceSnapshotOriginDelete(arg->pSpace) != 0) {
        YLOG_ERR("failed to remove snapshot-origin %s",
                 arg->szLayerPath != nullptr ? arg->szLayerPath : "");
        return -1;
    }
    return 0;
}

int SnapshotOrg_Resize(const VSPACE_RESIZE_ARG *arg)
{
    if (arg == nullptr || ZELKSpaceSnapshotOriginResize(arg->pSpace, arg->szDevice) != 0) {
        YLOG_ERR("failed to update size on %s",
                 arg != nullptr && arg->szDevice != nullptr ? arg->szDevice : "");
        return -1;
    }
    return 0;
}

// The answer is a constant 1; nothing is probed.
int SnapshotOrg_Status(const VSPACE_STATUS_ARG *, int *answer)
{
    if (answer != nullptr)
        *answer = 1;
    return 0;
}

int SnapshotOrg_Init(int value)
{
    // Any value but 1 and 2 succeeds with nothing done.
    if (value != 1 && value != 2)
        return 0;
    if (ZELKSpaceSnapshotOriginInit() != 0) {
        YLOG_ERR("Failed to init snapshot origin, [0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    return 0;
}

int SnapshotOrg_CanApply(const VSPACE_CAN_APPLY_ARG *arg)
{
    return arg != nullptr && arg->spaceType == ZELK_SPACE_TYPE_VOLUME ? 1 : 0;
}

// Both settings must say yes; when the first does not, the configuration file is not read.
int SnapshotOrg_IsSupported()
{
    return YLIBCINFOIsDefaultYes("supportsnapshot") == 1 &&
                   YLIBCFileCheckKeyValue(YLIB_INFO_CONF, SNAPSHOT_ORIGIN_SETTING, "yes", 0) == 1
               ? 1
               : 0;
}

int SnapshotOrg_ConfSearch(const VSPACE_CONF_SEARCH_ARG *, void **)
{
    return 0;
}

// Given a null list, LayerConfig skips the search.
void *SnapshotOrg_ConfigGet()
{
    return nullptr;
}

void SnapshotOrg_ConfigFree(void *) {}

} // namespace ylib::vspace
