/*
 * Wipes the LVM label from a device by running pvremove.
 */
#include "zelk_lvm.h"

#include "core/internal/log.h"
#include "storage/internal/tool_run.h"

extern "C" int ZELKLvmPVRemove(const char *szPVPath)
{
    if (szPVPath == nullptr || !ylib::tool::IsDevicePath(szPVPath)) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    // -ff goes ahead even when the volume still belongs to a group, and -y answers the prompts, so
    // the caller must be sure of the device.
    if (ylib::tool::Run({ZELK_LVM_PVREMOVE, "-ff", "-y", szPVPath}) != 0) {
        YLOG_ERR("Failed to pvremove '%s'", szPVPath);
        return -1;
    }
    return 0;
}
