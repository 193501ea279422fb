/*
 * Looks up the default USB copy share and hands its name to the caller: 1 when the name was
 * copied, 0 when there is no such share, -1 for other failures.
 */
#include <cstring>

#include "core/internal/log.h"
#include "shares/internal/usb_copy.h"
#include "zelk_usbcopy.h"

int CheckUsbDefaultFolderExist(int kind, char *szFolder, int cbFolder)
{
    if (zelk::usbcopy::FindKind(kind) == nullptr || szFolder == nullptr || cbFolder <= 0) {
        YLOG_ERR("Bad parameter");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    PZELKSHARE share = nullptr;
    if (ZELKShareGet(ZELK_USBCOPY_DEFAULT_SHARE, &share) != 0)
        return YLIBCErrorGetCode() == ZELK_ERR_SHARE_NOT_FOUND ? 0 : -1;
    const std::size_t len = std::strlen(share->szName);
    int result = 1;
    // The name and its NUL must fit.
    if (len < static_cast<std::size_t>(cbFolder)) {
        std::memcpy(szFolder, share->szName, len + 1);
    } else {
        YLOG_ERR("Bad parameter");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        // Kept in result rather than returned here, so that the share is still freed below.
        result = -1;
    }
    ZELKShareFree(share);
    return result;
}
