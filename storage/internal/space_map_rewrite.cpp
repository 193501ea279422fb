/*
 * Parses the current map into a list, takes out the deleted space or logical volume and writes the
 * rest back. Equal paths mean a space of its own; different ones mean a volume inside a pool,
 * whose record stays.
 */
#include "storage/internal/space_map_rewrite.h"

#include <cstring>

#include "core/internal/log.h"

namespace ylib::spacemap {

bool RewriteWithout(const char *path, const char *poolPath)
{
    SPACE_INFO *list = nullptr;
    if (ZELKSpaceMapFileParse(ZELK_SPACE_MAP_FILE, &list) < 0) {
        ZELKSpaceInfoListFree(list);
        return false;
    }
    const bool ownSpace = std::strcmp(path, poolPath) == 0;
    for (SPACE_INFO *space = list; space != nullptr;) {
        // Taken first, because the record may be freed below.
        SPACE_INFO *next = space->next;
        if (ownSpace && std::strcmp(space->szPath, path) == 0) {
            ZELKSpaceInfoListFree(ZELKSpaceSplitFromList(&list, space));
        } else if (!ownSpace && std::strcmp(space->szPath, poolPath) == 0 && space->pVG != nullptr) {
            // Walking the address of each link removes the first volume like the others.
            LVM_LV_INFO **link = &space->pVG->pLVs;
            while (*link != nullptr) {
                if (std::strcmp((*link)->szLVPath, path) == 0) {
                    LVM_LV_INFO *gone = *link;
                    *link = gone->next;
                    // Cut off first, so that freeing the list frees this volume alone.
                    gone->next = nullptr;
                    LvmLVInfoListFree(gone);
                } else {
                    link = &(*link)->next;
                }
            }
        }
        space = next;
    }
    const int rc = WriteMapFiles(list, nullptr, false);
    ZELKSpaceInfoListFree(list);
    return rc == 0;
}

} // namespace ylib::spacemap
