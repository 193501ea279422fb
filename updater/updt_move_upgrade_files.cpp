#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "updater/internal/disk_sync.h"
#include "updater/internal/program_run.h"
#include "updt_archive.h"
#include "updt_report.h"

namespace {

// What an earlier update that was never installed left on the volume may
// still be there: "mv" would put the new archive or package folder inside
// an old folder of that name, and the old one would then be installed with
// the new firmware. The old one goes first; when it cannot, the new one is
// not moved at all.
bool ReplaceOnVolume(const std::string &from, const std::string &to)
{
    struct stat st;
    if (lstat(to.c_str(), &st) == 0 && updt::RunProgram({"/bin/rm", "-rf", "--", to}) != 0) return false;
    // "--": a volume given as "-v -x" must not turn into an option.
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
        const std::string target = volume + "/ZelkUpgrade.tar.gz";
        // The archive must be on the disk before the update reports success.
        if (!ReplaceOnVolume(archive, target) || !updt::SyncFileSystemOf(__func__, target)) {
            YLOG_ERR("UPDTExecute(%s) fail.",
                     updt::CommandText({"/bin/mv", "-f", "--", archive, target}).c_str());
            UPDTRemoveUpgradeFiles();
            return -1;
        }
    }
    UPDTSetProgress(UPDT_STAGE_ARCHIVE, 70);

    const std::string packages = patch + "/packages";
    const std::string packagesTarget = volume + "/ZelkUpgradePackages";
    if (access(packages.c_str(), F_OK) == 0 &&
        (!ReplaceOnVolume(packages, packagesTarget) ||
         !updt::SyncFileSystemOf(__func__, packagesTarget)))
        YLOG_ERR("mv packages to %s/ZelkUpgradePackages fail.", szVolume);
    return 0;
}
