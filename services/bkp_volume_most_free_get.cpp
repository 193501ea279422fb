/*
 * Returns the mount path of the mounted, writable volume with the most available space. The caller
 * frees it; null means that none qualified or memory ran out.
 */
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "services/internal/bkp_work.h"
#include "zelk_mount_vol.h"

char *ZELKBkpVolumeMostFreeGet(void)
{
    ZELKVOLINFOLIST *list = ZELKMountVolInfoEnum(nullptr);
    const ZELKVOLINFOLIST *best = nullptr;
    for (const ZELKVOLINFOLIST *node = list; node != nullptr; node = node->pNext) {
        if (!node->isMounted || access(node->szMountPath, W_OK) != 0)
            continue;
        // A later volume wins a tie.
        if (best == nullptr || node->ullAvailSize >= best->ullAvailSize)
            best = node;
    }
    char *path = nullptr;
    // best points into the list, so its path is copied before the list is freed.
    if (best != nullptr && (path = strdup(best->szMountPath)) == nullptr)
        BKP_LOG("Out of memory.");
    ZELKMountVolInfoFree(list);
    return path;
}
