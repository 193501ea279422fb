/*
 * Derives the snapshot-origin path of a volume as a heap string, or NULL when there is none.
 */
#include <cstdlib>
#include <cstring>

#include "storage/internal/snapshot_origin.h"
#include "zelk_vspace.h"

extern "C" char *ZELKSpaceSnapshotOriginPathGet(const char *szVolumePath)
{
    std::optional<std::string> path = ylib::snaporigin::TargetPath(szVolumePath);
    return path ? ::strdup(path->c_str()) : nullptr;
}

// Frees what ZELKSpaceSnapshotOriginPathGet returned; NULL is allowed.
extern "C" void SnapshotOriginPathFree(char *szPath)
{
    std::free(szPath);
}
