#include "updater/steps/internal/account_cleanup.h"

#include <cerrno>
#include <unistd.h>

#include "updater/steps/internal/step_log.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace updt::steps {

bool RemoveLineHolding(const char *szFile, const char *szText, const char *szName,
                       int extraFlags)
{
    char line[1024] = "";
    if (YLIBCFileGetLine(szFile, szText, line, sizeof line, YLIB_FILE_MATCH_HEAD | extraFlags) <=
        0)
        return false;
    if (YLIBCFileRemoveLine(szFile, line) <= 0) {
        STEP_LOG("Remove %s failed from %s", szName, szFile);
        return false;
    }
    return true;
}

void AccountFilesChanged()
{
    // Neither database can be built without the user list, which an old
    // board gets only from the user-list step later in the walk; that step
    // builds both once the list is there. Until then no database holds
    // content that could be written back over the edit.
    if (access("/etc/zelkuser.conf", F_OK) != 0 && errno == ENOENT)
        return;
    if (ZELKUserDBRebuild() != 0)
        STEP_LOG("ZELKUserDBRebuild failed. zelkerr=[0x%04X]", YLIBCErrorGetCode());
    if (ZELKGroupDBRebuild() != 0)
        STEP_LOG("ZELKGroupDBRebuild failed. zelkerr=[0x%04X]", YLIBCErrorGetCode());
}

bool OnceDone(const char *szMark)
{
    return YLIBCFileCheckKeyValue(YLIB_INFO_CONF, szMark, "yes", 0) == 1;
}

void SetOnceDone(const char *szMark)
{
    if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, szMark, "yes", "%s=\"%s\"\n") < 0)
        STEP_LOG("Failed to set key [%s] to value [%s]", szMark, "yes");
}

}  // namespace updt::steps
