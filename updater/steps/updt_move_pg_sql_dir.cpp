#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "updater/steps/internal/pgsql_paths.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "zelk_file_copy.h"
#include "zelk_share.h"
#include "zelk_service.h"

extern "C" int UPDTMovePgSQLDir(const char *szVolume)
{
    using namespace updt::steps;
    if (szVolume == nullptr) return -1;
    const std::string folder = std::string(szVolume) + "/@database";
    if (folder.size() >= 4096) {
        STEP_LOG("bad parameters");
        return -1;
    }
    // An existing folder is kept: a run stopped inside the move left part
    // of the data there, and the move below finishes it.
    if (ZELKShareSetDestFolder(folder.c_str(), 1, 0755) != 0) {
        STEP_LOG("[%X] Failed to prepare dir = %s", YLIBCErrorGetCode(), folder.c_str());
        return -1;
    }
    if (lchown(folder.c_str(), 1024, 100) != 0) {
        STEP_LOG("Failed to chown to admin : %s , errno=%s", folder.c_str(), std::strerror(errno));
        return -1;
    }
    const std::string target = folder + "/pgsql";
    ZELKCOPYOPT opt{};
    opt.blOverwrite = 1;
    opt.blMove = 1;
    opt.blStopOnError = 1;
    if (ZELKFileCopyDirectory(kPgSqlSystemDir, target.c_str(), &opt) != 0) {
        STEP_LOG("Failed to move pgsql to %s", target.c_str());
        return -1;
    }
    // Without its link the moved data would not be found by the service.
    if (ZELKServiceLinkSet(kPgSqlServiceId, target.c_str()) != 0) {
        STEP_LOG("Failed to set pgsql link to %s", target.c_str());
        return -1;
    }
    return 0;
}
