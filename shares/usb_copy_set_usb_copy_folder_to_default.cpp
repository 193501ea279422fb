/*
 * Sends the destination of one USB copy kind to its default shared folder. If
 * CheckUsbDefaultFolderExist finds that folder, the share is looked up by the name it filled in
 * and passed to USBCopySetDestFolder; if not, a null share is passed instead.
 */
#include "core/internal/log.h"
#include "shares/internal/usb_copy.h"
#include "zelk_usbcopy.h"

int USBCopySetUsbCopyFolderToDefault(int kind)
{
    if (zelk::usbcopy::FindKind(kind) == nullptr) {
        YLOG_ERR("Bad parameter");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char name[ZELK_SHARE_NAME_MAX_CHARS * 4 + 1] = {};
    const int exists = CheckUsbDefaultFolderExist(kind, name, sizeof name);
    if (exists < 0) {
        YLOG_ERR("Failed to CheckUsbDefaultFolderExist");
        return -1;
    }
    if (exists == 0) {
        if (USBCopySetDestFolder(kind, nullptr) != 0) {
            YLOG_ERR("USBCopySetDestFolder(SZK_EMPTY_FOLDER_DEFAULT) fail");
            return -1;
        }
        return 0;
    }
    PZELKSHARE share = nullptr;
    if (ZELKShareGet(name, &share) != 0) {
        YLOG_ERR("Failed to get share naming: %s", name);
        return -1;
    }
    // The result is kept so that the share is freed before it is tested, on success and failure
    // alike.
    const int set = USBCopySetDestFolder(kind, share);
    ZELKShareFree(share);
    if (set != 0) {
        YLOG_ERR("USBCopySetDestFolder(SZK_USBCOPY_FOLDER_DEFAULT) fail");
        return -1;
    }
    return 0;
}
