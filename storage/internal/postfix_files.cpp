#include "storage/internal/postfix_files.h"

#include "core/internal/log.h"
#include "zelk_external_disk.h"

namespace ylib::port {

bool PostfixFilesOf(int portType, PostfixFiles *files)
{
    if (portType == ZELK_PORT_ESATA) {
        *files = {ZELK_ESATA_GUID_TABLE, ZELK_ESATA_POSTFIX_MAP};
        return true;
    }
    if (portType == ZELK_PORT_USB) {
        *files = {ZELK_USB_GUID_TABLE, ZELK_USB_POSTFIX_MAP};
        return true;
    }
    YLOG_ERR("DISK_PORT_TYPE unsupported %d", portType);
    return false;
}

} // namespace ylib::port
