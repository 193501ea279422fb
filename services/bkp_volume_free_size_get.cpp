/*
 * Gives the available size of the volume that holds a path. 0 means no space or a failure, which
 * is logged.
 */
#include "services/internal/bkp_work.h"
#include "zelk_mount_vol.h"

unsigned long long ZELKBkpVolumeFreeSizeGet(const char *szPath)
{
    if (szPath == nullptr) {
        BKP_LOG("Input bad parameter.");
        return 0;
    }
    ZELKVOLINFOLIST node{};
    if (ZELKMountVolInfoGet(szPath, &node) != 0) {
        BKP_LOG("ZELKMountVolInfoGet() failed.");
        return 0;
    }
    return node.ullAvailSize;
}
