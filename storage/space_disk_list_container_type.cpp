/*
 * Counts internal and expansion disks among a list of paths and derives the container type from
 * which counts are above zero: 1 for both, 2 for internal only, 4 for expansion only.
 */
#include "zelk_space.h"

#include "core/internal/log.h"
#include "zelk_disk.h"

extern "C" int ZELKSpaceDiskListContainerType(const YLIBSZLIST *pPaths, SPACE_DISK_CONTAINER *pOut)
{
    if (pPaths == nullptr || pOut == nullptr) {
        YLOG_DEBUG("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    int internal = 0, expansion = 0;
    for (int i = 0; i < pPaths->nItem; ++i) {
        const char *path = YLIBCSzListGet(pPaths, i);
        DISK_PATH_INFO info {};
        // A path that does not parse is skipped: two internal disks and one bad path still give
        // type 2.
        if (ZELKDiskPathParse(path, &info) != 0) {
            YLOG_DEBUG("Bad disk path: %s", path);
            continue;
        }
        if (info.diskType == ZELK_DISK_TYPE_INTERNAL)
            ++internal;
        else if (info.diskType == ZELK_DISK_TYPE_EXPANSION)
            ++expansion;
    }
    // Stored before the type is decided, so the not-found failure leaves both counts 0 and the
    // type unchanged.
    pOut->internalCount = internal;
    pOut->expansionCount = expansion;
    if (internal > 0 && expansion > 0) {
        pOut->type = 1;
    } else if (internal > 0) {
        pOut->type = 2;
    } else if (expansion > 0) {
        pOut->type = 4;
    } else {
        YLOG_DEBUG("Impossible!! internal/ebox disk Count are both 0");
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return -1;
    }
    return 0;
}
