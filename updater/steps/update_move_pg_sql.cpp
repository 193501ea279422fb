#include <string>
#include <sys/stat.h>
#include <vector>

#include "updater/steps/internal/pgsql_paths.h"
#include "updater/steps/internal/step_log.h"
#include "updater/steps/internal/volume_paths.h"
#include "updt_steps.h"
#include "ylib_info.h"
#include "ylib_volume.h"
#include "zelk_service.h"

namespace {

using namespace updt::steps;

int LinkAndSwitchOn(const std::string &folder)
{
    if (ZELKServiceLinkSet(kPgSqlServiceId, folder.c_str()) != 0) {
        STEP_LOG("Failed to set pgsql link to %s", folder.c_str());
        return -1;
    }
    return YLIBCINFOSetKeyValue("runpgsql", "yes") == 0 ? 0 : -1;
}

// The system folder is gone. When a run was stopped after the move had
// emptied it but before the service was pointed at the data, the data sits
// in an internal volume's "@database/pgsql" with no link leading anywhere:
// the link and the switch are finished, as the whole run would have left
// them. Otherwise there is nothing to move.
int FinishEarlierMove()
{
    ZELKSERVICEINFO info{};
    if (ZELKServiceSettingGet(kPgSqlServiceId, &info) == 1) return 0;
    std::vector<std::string> volumes;
    if (!VolumePaths(volumes)) return 0;
    for (const std::string &v : volumes) {
        VOLUME_PATH_INFO kind{};
        if (ZELKVolumePathParse(v.c_str(), &kind) <= 0 || kind.type != ZELK_VOLUME_INTERNAL)
            continue;
        const std::string folder = v + "/@database/pgsql";
        struct stat st {};
        if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return LinkAndSwitchOn(folder);
    }
    return 0;
}

int MovePgSqlFolder()
{
    if (YLIBCINFOIsSupportRaid() == 0) return LinkAndSwitchOn("/volume1/@database/pgsql");
    if (UPDTPgSQLBkpExist() == 1 && RenamePgSQL() == 0) return 0;
    struct stat st {};
    if (stat(kPgSqlSystemDir, &st) != 0) return FinishEarlierMove();
    char volume[4096] = "";
    const int found = UPDTFindVoltoMovePGSQL(volume, sizeof volume);
    if (found > 0)
        STEP_LOG("Insufficient volume space for backing up pgsql. Please make [%d] MB free space "
                 "and try again.",
                 found);
    if (volume[0] == '\0') {
        STEP_LOG("Not found volume for pgsql: ret=%d", found);
        return -1;
    }
    // The service is switched on only with its data in place: a failed move
    // leaves it off and the step failed, so the next run tries again.
    if (UPDTMovePgSQLDir(volume) != 0) return -1;
    return YLIBCINFOSetKeyValue("runpgsql", "yes") == 0 ? 0 : -1;
}

}  // namespace

extern "C" int UpdateMovePgSQL(void)
{
    const int result = MovePgSqlFolder();
    STEP_LOG_ERR_EQ("UpdateMovePgSQL", result);
    return result;
}
