/*
 * Keeps the service links in step when a share changes its name or path. Failures of either link
 * step are logged only, and the result is still 0.
 */
#include <syslog.h>

#include "core/internal/log.h"
#include "zelk_service.h"

int ZELKServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szNewPath)
{
    if (szOldName == nullptr || szNewName == nullptr || szNewPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // An id of 0 means the name belongs to no supported share service, and the step is skipped.
    const int oldId = ZELKServiceIdGet(szOldName);
    if (oldId > 0 && ZELKServiceLinkRemove(oldId) != 0)
        YLOG_ERR("(%s) Failed to execute ZELKServiceLinkRemove , SERV_SHARE_ID : %d.\n",
                 "ZELKServiceShareUpdate", oldId);
    // Setting comes after removing: when both names belong to the same service, the other order
    // would delete the new link.
    const int newId = ZELKServiceIdGet(szNewName);
    if (newId > 0 && ZELKServiceLinkSet(newId, szNewPath) != 0)
        YLOG_ERR("(%s) Failed to execute ZELKServiceLinkSet , SERV_SHARE_ID : %d, share name : "
                 "%s, volume : %s.\n",
                 "ZELKServiceShareUpdate", newId, szNewName, szNewPath);
    return 0;
}
