#include <string>
#include <unistd.h>

#include "core/internal/log.h"
#include "updater/internal/program_run.h"
#include "updt_archive.h"
#include "updt_report.h"

extern "C" int UPDTMoveUpgradeFiles(const char *szPatchDir, const char *szVolume)
{
    if (szPatchDir == nullptr || szVolume == nullptr) {
        UPDTRemoveUpgradeFiles();
        return -1;
    }
    const std::string patch(szPatchDir), volume(szVolume);

    const std::string archive = patch + "/hda1.tgz";
    if (access(archive.c_str(), F_OK) == 0) {
        YLOG_ERR("Move hda1.tgz to ZelkUpgrade.tar.gz");
        // "--": a volume given as "-v -x" must not turn into an option.
        const std::vector<std::string> mv = {"/bin/mv", "-f", "--", archive,
                                             volume + "/ZelkUpgrade.tar.gz"};
        if (updt::RunProgram(mv) != 0) {
            YLOG_ERR("UPDTExecute(%s) fail.", updt::CommandText(mv).c_str());
            UPDTRemoveUpgradeFiles();
            return -1;
        }
    }
    UPDTSetProgress(UPDT_STAGE_ARCHIVE, 70);

    const std::string packages = patch + "/packages";
    if (access(packages.c_str(), F_OK) == 0 &&
        updt::RunProgram({"/bin/mv", "-f", "--", packages, volume + "/ZelkUpgradePackages"}) != 0)
        YLOG_ERR("mv packages to %s/ZelkUpgradePackages fail.", szVolume);
    return 0;
}
