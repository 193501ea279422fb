#include "storage/internal/vspace_layers.h"

using namespace ylib::vspace;

// Lowest layer first; the order is the stack's order on every space.
const VSPACE_IMPL gVSpaceImplBuiltin[] = {
    {VSPACE_TYPE_FCACHE, "FCACHE", FlashCache_Create, FlashCache_Delete, FlashCache_Load,
     FlashCache_UnLoad, FlashCache_Change, nullptr, FlashCache_Status, FlashCache_Init,
     FlashCache_CanApply, FlashCache_IsSupported, FlashCache_ConfSearch, FlashCache_ConfigGet,
     FlashCache_ConfigFree},
    {VSPACE_TYPE_HA, "HA", HA_Create, HA_Delete, HA_Load, HA_UnLoad, nullptr, nullptr, HA_Status,
     HA_Init, HA_CanApply, HA_IsSupported, HA_ConfSearch, HA_ConfigGet, HA_ConfigFree},
    // Loading and unloading the origin is creating and removing its target.
    {VSPACE_TYPE_SNAPSHOT_ORG, "SNAPSHOT_ORG", SnapshotOrg_Create, SnapshotOrg_Delete,
     SnapshotOrg_Create, SnapshotOrg_Delete, nullptr, SnapshotOrg_Resize, SnapshotOrg_Status,
     SnapshotOrg_Init, SnapshotOrg_CanApply, SnapshotOrg_IsSupported, SnapshotOrg_ConfSearch,
     SnapshotOrg_ConfigGet, SnapshotOrg_ConfigFree},
    {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr},
};

const VSPACE_IMPL *gpVSpaceImplTable = gVSpaceImplBuiltin;
