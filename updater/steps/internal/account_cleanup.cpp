#include "updater/steps/internal/account_cleanup.h"

#include "updater/steps/internal/step_log.h"
#include "ylib_file.h"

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

}  // namespace updt::steps
