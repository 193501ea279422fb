/*
 * Reads a SAS drive's serial number and then its firmware revision with two requests that share
 * one page buffer. Either failure returns -1; when the second one fails, szSerial has already been
 * written.
 */
#include "zelk_smart.h"

#include <cstdio>
#include <cstring>

#include "core/internal/log.h"

extern "C" int SasSmartFirmAndSerialRead(ZELK_SMART_INTERFACE iface, int fd, char *szFirmware,
                                         char *szSerial, int cbSerial)
{
    if (!iface || !szFirmware || !szSerial || cbSerial <= 0)
        return -1;
    unsigned char page[ZELK_SMART_BLOCK_SIZE] = {};
    if (iface(fd, ZELK_SAS_CMD_SERIAL_PAGE, reinterpret_cast<char *>(page)) != 0) {
        YLOG_ERR("sas_command_interface get temp failed.");
        return -1;
    }
    // Byte 3 gives the length of the text at byte 4. At most 4 + 255 = 259 bytes are touched,
    // which stays inside page, and snprintf cuts the copy to cbSerial - 1 characters.
    const int length = page[3];
    std::snprintf(szSerial, static_cast<std::size_t>(cbSerial), "%.*s", length,
                  reinterpret_cast<const char *>(page + 4));
    // Cleared so that no byte of the serial page can pass for inquiry data.
    std::memset(page, 0, sizeof page);
    if (iface(fd, ZELK_SAS_CMD_INQUIRY, reinterpret_cast<char *>(page)) != 0) {
        YLOG_ERR("sas_command_interface get temp failed.");
        return -1;
    }
    // Product revision level: 4 characters.
    std::snprintf(szFirmware, ZELK_SMART_FIRMWARE_MIN, "%.4s",
                  reinterpret_cast<const char *>(page + 32));
    return 0;
}
