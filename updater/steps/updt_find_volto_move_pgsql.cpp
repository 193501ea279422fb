/*
 * Picks an internal volume that can take the PostgreSQL data out of kPgSqlSystemDir. The entry
 * point empties the caller's buffer, and FindPgSqlVolume puts in the first volume with enough
 * room. Since 0 means either a volume was found or there is nothing to move, the buffer tells the
 * two apart.
 */
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "updater/steps/internal/pgsql_paths.h"
#include "updater/steps/internal/step_log.h"
#include "updater/steps/internal/volume_paths.h"
#include "updt_steps.h"
#include "ylib_fs.h"
#include "ylib_volume.h"
#include "zelk_service.h"

namespace {

using namespace updt::steps;

int FindPgSqlVolume(char *szBuf, int cbBuf)
{
    ZELKSERVICEINFO info{};
    // A link to anywhere but the system folder means the data was moved before.
    if (ZELKServiceSettingGet(kPgSqlServiceId, &info) >= 0 && info.szLinkValue[0] != '\0' &&
        std::strcmp(info.szLinkValue, kPgSqlSystemDir) != 0) {
        STEP_LOG("pgsql has already on data volume");
        return 0;
    }
    struct stat st {};
    if (stat(kPgSqlSystemDir, &st) != 0) {
        STEP_LOG("not found /var/database/pgsql: errno=%m");
        return 0;
    }
    std::vector<std::string> volumes;
    if (!VolumePaths(volumes)) return -1;
    const unsigned long long size = ZELKFSGetFullDirSize(kPgSqlSystemDir);
    int external = 0;
    bool found = false;
    for (const std::string &v : volumes) {
        VOLUME_PATH_INFO kind{};
        if (ZELKVolumePathParse(v.c_str(), &kind) > 0 && kind.type == ZELK_VOLUME_INTERNAL) {
            // Strictly more room than the data: a volume left with nothing
            // free could not run the database.
            if (ZELKFSGetFSAvailSize(v.c_str()) > size && v.size() < static_cast<size_t>(cbBuf)) {
                std::memcpy(szBuf, v.c_str(), v.size() + 1);
                found = true;
                break;
            }
        } else {
            // A path that cannot be parsed is counted here too.
            ++external;
        }
    }
    // Also holds for an empty volume list, 0 == 0. A found volume is never counted, so stopping
    // the loop early cannot make the two equal.
    if (external == static_cast<int>(volumes.size())) return 0;
    STEP_LOG("[%s] Find [%d] internal volume, external volume count= [%d]",
             "UPDTFindVoltoMovePGSQL", static_cast<int>(volumes.size()), external);
    // Without a fit the result is the size in whole megabytes plus one: 10485760 bytes give 11,
    // and data under one megabyte still gives 1, not 0.
    return found ? 0 : static_cast<int>(size / 1048576) + 1;
}

}  // namespace

extern "C" int UPDTFindVoltoMovePGSQL(char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf < 1) return -1;
    szBuf[0] = '\0';
    const int result = FindPgSqlVolume(szBuf, cbBuf);
    STEP_LOG_ERR_EQ("UPDTFindVoltoMovePGSQL", result);
    return result;
}
