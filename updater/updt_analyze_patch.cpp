#include <cstring>

#include "core/internal/log.h"
#include "updater.h"
#include "updater/internal/disk_root.h"
#include "updt_analysis.h"

namespace {

// The checks in their order; the first refusal gives the code.
int Analyze(int blNetworkInstall, UPDTVERSION *pPatch)
{
    int code = 0;
    if (UPDTReadPatchVersion(gszPatchDir, pPatch, &code) != 0) return code;
    if (UPDTCheckExtractSize(pPatch) != 0) return UPDT_RESULT_NO_ROOM;

    UPDTSYSVERSION sys{};
    if (UPDTReadSysVersion("/", &sys, &code) != 0) return code;
    if (UPDTCompareVersion(&sys, pPatch, blNetworkInstall, 0, &code) != 0) return code;
    if (UPDTCompareUnique(&sys, pPatch) != 0) return UPDT_RESULT_MODEL;
    if (CheckPackageSize(pPatch) != 0) return UPDT_RESULT_NO_ROOM;
    if (!blNetworkInstall) return 0;

    // The system on the disk may be newer than the one running from the
    // network; a disk without a readable system takes any patch.
    if (updt::MountDiskRoot() != 0) return UPDT_RESULT_MOUNT_ROOT;
    UPDTSYSVERSION disk{};
    int diskCode = 0;
    if (UPDTReadSysVersion(UPDT_TMP_ROOT, &disk, &diskCode) != 0) return 0;
    if (UPDTCompareVersion(&disk, pPatch, blNetworkInstall, 1, &code) != 0) return code;
    return 0;
}

} // namespace

extern "C" int UPDTAnalyzePatch(int blNetworkInstall, UPDTVERSION *pVersion)
{
    if (pVersion == nullptr) {
        YLOG_ERR("bad parameters");
        return UPDT_RESULT_PATCH_VERSION;
    }
    std::memset(pVersion, 0, sizeof *pVersion);
    const int code = Analyze(blNetworkInstall, pVersion);
    // Whatever happened above, nothing stays mounted at "/tmpRoot".
    UPDTUmountRoot(UPDT_TMP_ROOT);
    return code;
}
