/*
 * Decides whether a patch may go over a system, looking at the major versions, then the installed
 * version, then the build numbers. Each of these refusals returns -1 and puts its reason in pCode.
 * A pass returns 0, leaves pCode as it was and appends a line to the update log.
 */
#include <cstdio>

#include "core/internal/log.h"
#include "updater.h"
#include "updater/internal/user_message.h"
#include "updt_analysis.h"
#include "updt_report.h"

namespace {

// Installed versions below these need an intermediate firmware first.
constexpr int kVersion22 = 201;
constexpr int kVersion40 = 400;

} // namespace

extern "C" int UPDTCompareVersion(const UPDTSYSVERSION *pSys, const UPDTVERSION *pPatch,
                                  int blNetworkInstall, int blOnDisk, int *pCode)
{
    // This refusal sets no code, as pCode itself may be the null one.
    if (pSys == nullptr || pPatch == nullptr || pCode == nullptr) {
        YLOG_ERR("bad parameters");
        return -1;
    }
    if (pSys->majorversion < 2 || pPatch->majorversion < 2) {
        YLOG_ERR("orgMajorVersion=%d, patch version: %d", pSys->majorversion, pPatch->majorversion);
        *pCode = UPDT_RESULT_OLD_MAJOR;
        return -1;
    }
    // A network install replaces the system whatever ran before it.
    if (blNetworkInstall == 0 && pSys->version < kVersion40) {
        YLOG_ERR("orgNXOVersion=%d", pSys->version);
        // An installed version of 150 gets the first message and 300 the second; 400 does not
        // enter this branch.
        updt::SetUserMessage(pSys->version < kVersion22 ? UPDT_MSG_UPGRADE_22 : UPDT_MSG_UPGRADE_40);
        *pCode = UPDT_RESULT_FLASH;
        return -1;
    }
    // The system on the disk may already hold this very build.
    const bool blNewer = blOnDisk ? pPatch->buildnumber >= pSys->buildnumber
                                  : pPatch->buildnumber > pSys->buildnumber;
    YLOG_ERR("orgBuildNumber = %d, newBuildNumber=%d", pSys->buildnumber, pPatch->buildnumber);
    // Build 100 over build 100 passes with blOnDisk set and is refused without it; build 99 over
    // 100 is refused either way.
    if (!blNewer) {
        *pCode = UPDT_RESULT_NOT_NEWER;
        return -1;
    }
    char szText[160];
    std::snprintf(szText, sizeof szText, UPDT_LOG_UPGRADE_FMT, pSys->majorversion, pSys->minorversion,
                  pSys->buildphase, pSys->buildnumber, pPatch->majorversion, pPatch->minorversion,
                  pPatch->buildphase, pPatch->buildnumber);
    UPDTUpdateLogAppend(szText);
    return 0;
}
