/*
 * Tells, for a network install, whether the patch in a folder may go over the system on the disk.
 * Check mounts the disk's root and calls UPDTCompareVersion with both flags set, so an equal build
 * number passes. UPDTCheckDiskVersion unmounts again whatever Check answered.
 */
#include "core/internal/log.h"
#include "updater.h"
#include "updater/internal/disk_root.h"
#include "updt_analysis.h"
#include "updt_archive.h"

namespace {

int Check(const char *szFolder)
{
    if (updt::MountDiskRoot() != 0) return UPDT_RESULT_MOUNT_ROOT;
    // A disk without a readable system takes any patch.
    UPDTSYSVERSION disk{};
    int code = 0;
    if (UPDTReadSysVersion(UPDT_TMP_ROOT, &disk, &code) != 0) return 0;
    UPDTVERSION patch{};
    if (UPDTReadPatchVersion(szFolder, &patch, &code) != 0) return code;
    if (UPDTCompareVersion(&disk, &patch, 1, 1, &code) != 0) return code;
    return 0;
}

} // namespace

extern "C" int UPDTCheckDiskVersion(const char *szFolder, int blNetworkInstall)
{
    if (blNetworkInstall == 0 || szFolder == nullptr) {
        YLOG_ERR("Bad parameters: is network install: %d", blNetworkInstall);
        return -1;
    }
    const int result = Check(szFolder);
    UPDTUmountRoot(UPDT_TMP_ROOT);
    return result;
}
