#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "updater/internal/program_run.h"
#include "updt_archive.h"
#include "updt_report.h"

namespace {

// The packages of an earlier update that was never installed may still be
// on the volume: "mv" would put the new folder inside the old one, and the
// old packages would then be installed with the new firmware. The old
// folder goes first; when it cannot, the new one is not moved at all.
bool ReplacePackages(const std::string &from, const std::string &to)
{
    struct stat st;
    if (lstat(to.c_str(), &st) == 0 && updt::RunProgram({"/bin/rm", "-rf", "--", to}) != 0) return false;
    return updt::RunProgram({"/bin/mv", "-f", "--", from, to}) == 0;
}

} // namespace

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
    if (access(packages.c_str(), F_OK) == 0 && !ReplacePackages(packages, volume + "/ZelkUpgradePackages"))
        YLOG_ERR("mv packages to %s/ZelkUpgradePackages fail.", szVolume);
    return 0;
}
