/*
 * Mounts a device on a directory, which it creates first if needed. The mount table is asked
 * before mounting, so a repeated call for the same pair returns 0 without a second mount. A
 * failing mkdir or mount hands its non-zero status to the caller.
 */
#include <cstring>
#include <memory>

#include "core/internal/log.h"
#include "updater/internal/program_run.h"
#include "updt_analysis.h"
#include "ylib_fs.h"

namespace {

// Lets unique_ptr release the looked-up entry with FSInfoFree instead of delete.
struct InfoFree {
    void operator()(FS_INFO *pInfo) const { FSInfoFree(pInfo); }
};

} // namespace

extern "C" int UPDTMountRoot(const char *szDevice, const char *szMountPoint)
{
    if (szDevice == nullptr || szMountPoint == nullptr) {
        YLOG_ERR("bad parameters");
        return -1;
    }
    // "--" ends the options, so a mount point that begins with a dash is still taken as a path.
    const int rcDir = updt::RunProgram({"/bin/mkdir", "-p", "--", szMountPoint});
    if (rcDir != 0) {
        YLOG_ERR("fail to make directory :%s", szMountPoint);
        return rcDir;
    }

    FS_INFO *pRaw = nullptr;
    const int found = FSInfoGet(szMountPoint, &pRaw);
    // Owns the entry before the result is looked at, so each return below frees it.
    const std::unique_ptr<FS_INFO, InfoFree> info(pRaw);
    if (found < 0) {
        // Not knowing what is mounted there, let the mount itself decide.
        YLOG_ERR("fail to look up %s in the mount table", szMountPoint);
    } else if (info && std::strcmp(info->szDevPath, szDevice) == 0) {
        // Only the same device counts as done; with another device mounted there, the mount below
        // is still tried.
        YLOG_ERR("already mounted. dev=%s, path=%s", szDevice, szMountPoint);
        return 0;
    }

    const int rc = updt::RunProgram({"/bin/mount", szDevice, szMountPoint});
    if (rc != 0) YLOG_ERR("mount root partition failed. devPath=%s, path=%s", szDevice, szMountPoint);
    return rc;
}
