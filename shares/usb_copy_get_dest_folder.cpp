/*
 * Gives the destination share stored for a kind of USB copy, and falls back to the default when
 * none is stored or the share no longer exists. Success with an empty name means that no
 * destination is set.
 */
#include "core/internal/log.h"
#include "shares/internal/usb_copy.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_usbcopy.h"

namespace {

// 1 when the share exists, 0 when it is gone, -1 when that cannot be told.
int ShareExists(const char *name)
{
    PZELKSHARE share = nullptr;
    if (ZELKShareGet(name, &share) == 0) {
        ZELKShareFree(share);
        return 1;
    }
    // Only the "not found" error proves the share gone; any other failure gives -1, so that a
    // passing error does not replace the setting.
    return YLIBCErrorGetCode() == ZELK_ERR_SHARE_NOT_FOUND ? 0 : -1;
}

}  // namespace

int USBCopyGetDestFolder(int kind, char *szFolder, int cbFolder)
{
    const zelk::usbcopy::Kind *k = zelk::usbcopy::FindKind(kind);
    if (k == nullptr || szFolder == nullptr || cbFolder <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    szFolder[0] = '\0';
    const int got = YLIBCFileGetKeyValue(YLIB_INFO_CONF, k->destKey, szFolder, cbFolder, 0);
    if (got < 0) {
        YLOG_ERR("Failed to get destination folder of USB device copy");
        return -1;
    }
    // A result of 0 goes straight to the default, while a positive one with an empty string is a
    // stored choice and is kept.
    if (got > 0) {
        if (szFolder[0] == '\0')
            return 0; // cleared on purpose
        const int exists = ShareExists(szFolder);
        if (exists < 0) {
            // Not known to be gone: the setting stays as it is.
            YLOG_ERR("Failed to get destination folder of USB device copy");
            return -1;
        }
        if (exists == 1)
            return 0;
    }
    // The key is read again because szFolder may still hold the name of the share that is gone.
    if (USBCopySetUsbCopyFolderToDefault(kind) != 0 ||
        YLIBCFileGetKeyValue(YLIB_INFO_CONF, k->destKey, szFolder, cbFolder, 0) < 0) {
        YLOG_ERR("Failed to set destination folder of USB device copy");
        return -1;
    }
    return 0;
}
