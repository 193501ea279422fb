/*
 * Compares the full size of a folder with the free space of another volume: 1 when it does not
 * fit, 0 when it does, an exact fit included, and -1 for a missing argument.
 */
#include "zelk_service.h"

#include <string>

#include "core/internal/log.h"
#include "shares/internal/service_place.h"
#include "ylib_fs.h"

int CheckTargetFolderSize(const char *szFolder, const char *szSubFolder, const char *szVolume,
                          const char *szNewVolume)
{
    if (szFolder == nullptr || szFolder[0] == '\0' || szVolume == nullptr ||
        szVolume[0] == '\0' || szNewVolume == nullptr || szNewVolume[0] == '\0') {
        syslog(LOG_ERR, "%s(%d) Bad parameters.", "CheckTargetFolderSize", __LINE__);
        return -1;
    }
    // The subfolder is the one optional argument; null is passed on as an empty string.
    const std::string path = zelk::share::service::JoinPath(
        szVolume, szSubFolder != nullptr ? szSubFolder : "", szFolder);
    const unsigned long long need = ZELKFSGetFullDirSize(path.c_str());
    const unsigned long long room = ZELKFSGetFSAvailSize(szNewVolume);
    return need > room ? 1 : 0;
}
