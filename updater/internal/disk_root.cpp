/*
 * Looks up the system partition's device path, then mounts it; a failed lookup skips the mount and
 * its code is returned.
 */
#include "updater/internal/disk_root.h"

#include "core/internal/log.h"
#include "updt_analysis.h"
#include "zelk_partition.h"

namespace updt {

int MountDiskRoot()
{
    char szDevice[32] = "";
    int rc = ZELKDiskSysDevicePathGet(szDevice, sizeof szDevice);
    if (rc == 0) rc = UPDTMountRoot(szDevice, UPDT_TMP_ROOT);
    if (rc != 0) YLOG_ERR("fail to mount root partition at %s", UPDT_TMP_ROOT);
    return rc;
}

} // namespace updt
