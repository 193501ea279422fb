/*
 * Builds a service's folder name from its folderKind and szName. The result is 0 when the name was
 * written, -1 for a bad argument or an unknown kind, and the buffer size needed when the name does
 * not fit.
 */
#include <cstdio>

#include "core/internal/log.h"
#include "zelk_service.h"

int ZELKServiceFolderNameGet(const ZELKSERVICEINFO *pInfo, char *szFolder, int cbFolder)
{
    if (pInfo == nullptr || szFolder == nullptr || cbFolder <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto size = static_cast<std::size_t>(cbFolder);
    int len = 0;
    switch (pInfo->folderKind) {
    case ZELK_SERVICE_FOLDER_HIDDEN:
        len = std::snprintf(szFolder, size, "@%s", pInfo->szName);
        break;
    case ZELK_SERVICE_FOLDER_SHARE:
        len = std::snprintf(szFolder, size, "%s", pInfo->szName);
        break;
    case ZELK_SERVICE_FOLDER_DATABASE:
        len = std::snprintf(szFolder, size, "@%s/%s", "database", pInfo->szName);
        break;
    default:
        YLOG_ERR("Unknown share type [%d]", pInfo->folderKind);
        return -1;
    }
    // snprintf's length leaves out the terminator, so an equal length is already cut: "@web" has 4
    // characters, and with cbFolder 4 the result is 5.
    if (len >= cbFolder) {
        szFolder[0] = '\0'; // never a cut name
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return len + 1;
    }
    return 0;
}
