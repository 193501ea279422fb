/*
 * Moves the copy destination off a share being deleted. Returns 1 when the setting was changed, 0
 * when the destination is another share, -1 on failure.
 */
#include <cstring>

#include "core/internal/log.h"
#include "shares/internal/usb_copy.h"
#include "zelk_usbcopy.h"

int USBCopyResetShareFolder(int kind, const char *szDest, const char *szDeleted)
{
    if (zelk::usbcopy::FindKind(kind) == nullptr || szDest == nullptr || szDeleted == nullptr) {
        YLOG_ERR("Bad parameter");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (std::strcmp(szDest, szDeleted) != 0)
        return 0;
    // If the default share itself is deleted, going back to the default would name it again, so
    // the destination is cleared instead.
    if (std::strcmp(szDeleted, ZELK_USBCOPY_DEFAULT_SHARE) != 0)
        return USBCopySetUsbCopyFolderToDefault(kind) == 0 ? 1 : -1;
    if (USBCopySetDestFolder(kind, nullptr) != 0) {
        YLOG_ERR("USBCopySetDestFolder(SZK_EMPTY_FOLDER_DEFAULT) fail");
        return -1;
    }
    return 1;
}
