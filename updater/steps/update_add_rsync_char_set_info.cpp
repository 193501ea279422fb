/*
 * Makes sure /etc/rsyncd.conf has charset set to utf-8. The check comes first, so a repeated run
 * does not add the line twice.
 */
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"

extern "C" int UpdateAddRsyncCharSetInfo(void)
{
    constexpr const char *kFile = "/etc/rsyncd.conf";
    if (YLIBCFileCheckKeyValue(kFile, "charset", "utf-8", 0) == 1 ||
        YLIBCFileAddLine(kFile, nullptr, "charset = utf-8", YLIB_FILE_INSERT_AFTER) > 0) {
        STEP_LOG("%s", "UpdateAddRsyncCharSetInfo");
        return 0;
    }
    STEP_LOG("YLIBCFileAddLine(szFile=[%s], szKey=[%s]) failed", kFile, "charset");
    return -1;
}
