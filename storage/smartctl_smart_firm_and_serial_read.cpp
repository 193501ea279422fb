/*
 * Opens a drive, switches SMART on and reads its firmware revision and serial number with the
 * reader that fits its interface. If the enable fails, the call ends before either text is read.
 */
#include "core/internal/log.h"
#include "zelk_smart.h"

#include <fcntl.h>
#include <syslog.h>

#include "core/internal/fd.h"

extern "C" int SmartFirmAndSerialRead(const char *szDevPath, char *szFirmware, int cbFirmware,
                                      char *szSerial, int cbSerial)
{
    // The ATA reader is given no buffer sizes and the SAS reader none for the firmware, so the
    // minimums have to be checked here, before either is called.
    if (!szDevPath || !szFirmware || !szSerial || cbFirmware < ZELK_SMART_FIRMWARE_MIN ||
        cbSerial < ZELK_SMART_SERIAL_MIN) {
        syslog(LOG_ERR, "%s(%d) bad parameter", "SmartFirmAndSerialRead", __LINE__);
        return -1;
    }
    ylib::UniqueFd fd(::open(szDevPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        syslog(LOG_ERR, "%s(%d) open device %s fail", "SmartFirmAndSerialRead", __LINE__,
               szDevPath);
        return -1;
    }
    if (SmartEnable(szDevPath, fd.Get()) != 0) {
        syslog(LOG_ERR, "%s(%d) enable smart %s fail", "SmartFirmAndSerialRead", __LINE__,
               szDevPath);
        return -1;
    }
    const ZELK_SMART_INTERFACE iface = SmartCommandInterfaceGet(szDevPath);
    // The SAS serial varies in length and needs cbSerial to bound it; the ATA fields have fixed
    // lengths of 20 and 8.
    const int result = iface == sas_command_interface
                           ? SasSmartFirmAndSerialRead(iface, fd.Get(), szFirmware, szSerial,
                                                       cbSerial)
                           : AtaSmartFirmAndSerialRead(iface, fd.Get(), szFirmware, szSerial);
    if (result != 0) {
        syslog(LOG_ERR, "%s(%d) AtaSmartFirmAndSerialRead fail", "SmartFirmAndSerialRead",
               __LINE__);
        return -1;
    }
    return 0;
}
