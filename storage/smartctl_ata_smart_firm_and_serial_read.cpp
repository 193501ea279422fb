/*
 * Cuts the serial number and firmware revision out of a drive's identify sector, read through the
 * interface the caller passes in. The plain identify is tried first and the packet one only if it
 * fails. No buffer sizes are passed, so the caller must have checked them.
 */
#include "core/internal/log.h"
#include "zelk_smart.h"

#include <syslog.h>

#include "storage/internal/smart_blocks.h"

namespace {
// Offsets are in bytes, while the identify layout counts 16-bit words: word 10 starts at 20 and
// word 23 at 46.
constexpr std::size_t kSerialAt = 20, kSerialLength = 20;
constexpr std::size_t kFirmwareAt = 46, kFirmwareLength = 8;
constexpr unsigned char kIdentifySigned = 0xA5; // byte 511: the block carries a checksum
} // namespace

extern "C" int AtaSmartFirmAndSerialRead(ZELK_SMART_INTERFACE iface, int fd, char *szFirmware,
                                         char *szSerial)
{
    if (!iface || !szFirmware || !szSerial)
        return -1;
    unsigned char identify[ZELK_SMART_BLOCK_SIZE] = {};
    char *block = reinterpret_cast<char *>(identify);
    if (iface(fd, ZELK_SMART_CMD_IDENTIFY, block) != 0 &&
        iface(fd, ZELK_SMART_CMD_IDENTIFY_PACKET, block) != 0)
        return -1;
    // A signed block must sum to 0 modulo 256. Without the mark there is no checksum to test, and
    // the block is taken as read.
    if (identify[511] == kIdentifySigned && ylib::smart::Sum8(identify, sizeof identify) != 0) {
        syslog(LOG_ERR, "Read identify failed\n");
        return -1;
    }
    ylib::smart::IdentifyText(identify + kSerialAt, kSerialLength, szSerial);
    ylib::smart::IdentifyText(identify + kFirmwareAt, kFirmwareLength, szFirmware);
    return 0;
}
