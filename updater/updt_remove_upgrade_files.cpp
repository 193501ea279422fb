/*
 * Clears the upgrade archive, under either of its names, and the package folder from the volume in
 * gszVolume. What is absent is skipped, and a failure is logged without stopping the rest or
 * reaching the caller.
 */
#include <string>
#include <unistd.h>

#include "core/internal/log.h"
#include "updater.h"
#include "updt_archive.h"
#include "ylib_proc.h"

extern "C" void UPDTRemoveUpgradeFiles(void)
{
    const std::string volume(gszVolume);
    for (const char *name : {"/ZelkUpgrade.tar", "/ZelkUpgrade.tar.gz"}) {
        const std::string path = volume + name;
        if (access(path.c_str(), F_OK) == 0 && unlink(path.c_str()) != 0)
            YLOG_ERR("unlink %s fail [%m]", path.c_str());
    }
    // A folder with content cannot be unlinked, so rm removes the tree.
    const std::string packages = volume + "/ZelkUpgradePackages";
    if (access(packages.c_str(), F_OK) == 0 &&
        YLIBCProcExec("/bin/rm", "-rf", "--", packages.c_str(), nullptr) != 0)
        YLOG_ERR("remove %s fail [%m]", packages.c_str());
}
