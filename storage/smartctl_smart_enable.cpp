/*
 * Switches SMART on through a mode page for SAS and through the ATA enable command otherwise. The
 * path picks the interface and fd carries the command, so both must belong to the same device.
 */
#include "zelk_smart.h"

#include "core/internal/log.h"

extern "C" int SmartEnable(const char *szDevPath, int fd)
{
    const ZELK_SMART_INTERFACE iface = SmartCommandInterfaceGet(szDevPath);
    if (iface == sas_command_interface) {
        if (ScsiSmartEnable(fd, iface) != 0) {
            YLOG_ERR("ScsiSmartEnable failed.");
            return -1;
        }
        return 0;
    }
    if (iface(fd, ZELK_SMART_CMD_ENABLE, nullptr) != 0) {
        YLOG_ERR("AtaSmartEnable failed.");
        return -1;
    }
    return 0;
}
