/*
 * Fills in the snapshot-origin paths of the volumes in a list by looking at the system: the path
 * derived from a reference is stored only if a block device is there.
 */
#include <sys/stat.h>

#include "storage/internal/snapshot_origin.h"
#include "storage/internal/vspace_layer.h"
#include "zelk_vspace.h"

extern "C" int ZELKSpaceSnapshotOriginPathFill(SPACE_INFO *pList)
{
    if (pList == nullptr)
        return -1;
    for (SPACE_INFO *space = pList; space != nullptr; space = space->next) {
        if (space->type != ZELK_SPACE_TYPE_VOLUME)
            continue;
        std::optional<std::string> path = ylib::snaporigin::TargetPath(space->szReference);
        struct stat st;
        // A volume without such a device keeps its old field and does not fail the call.
        if (path && ::stat(path->c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            ylib::vspace::CopyOut(*path, space->szSnapshotLayerPath,
                                  sizeof space->szSnapshotLayerPath);
    }
    return 0;
}
