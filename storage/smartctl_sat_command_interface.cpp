/*
 * Wraps ATA commands in a 16-byte SCSI pass-through command and sends it with SG_IO. A table step
 * turns the command code into register values, which are then laid out in the command block;
 * sector data goes straight into the caller's buffer. The power mode comes back in the sense
 * buffer instead. The probe succeeds without reaching the drive, and a command the table does not
 * know fails.
 */
#include "zelk_smart.h"

#include <cstdint>
#include <cstring>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include "core/internal/log.h"

namespace {

// ATA PASS-THROUGH (16) fields.
constexpr uint8_t kSatOpcode = 0x85;
constexpr uint8_t kProtocolNonData = 3;
constexpr uint8_t kProtocolPioIn = 4;
constexpr uint8_t kFromDeviceInBlocks = 0x0C; // T_DIR and BYT_BLOK
constexpr uint8_t kLengthInCount = 2;         // T_LENGTH: the sector count field
constexpr unsigned kSatTimeoutMs = 20000;

// Register values for one command. The defaults describe a SMART command (0xB0) that moves no
// data, so each case sets only what differs.
struct SatCommand {
    uint8_t command = 0xB0;
    uint8_t feature = 0;
    uint8_t count = 0;
    uint8_t lbaLow = 0;
    bool dataIn = false;
    bool checkCondition = false;
};

// Needs c with its defaults, because the cases leave the other fields as they find them. Returns
// false for a command that is not listed.
bool SatCommandOf(int command, SatCommand &c)
{
    switch (command) {
    case ZELK_SMART_CMD_ENABLE:
        c.feature = 0xD8;
        c.lbaLow = 1;
        return true;
    case ZELK_SMART_CMD_READ_VALUES:
        c.feature = 0xD0;
        c.count = 1;
        c.dataIn = true;
        return true;
    case ZELK_SMART_CMD_READ_THRESHOLDS:
        c.feature = 0xD1;
        c.count = 1;
        c.lbaLow = 1;
        c.dataIn = true;
        return true;
    case ZELK_SMART_CMD_READ_SELFTEST_LOG:
        c.feature = 0xD5;
        c.count = 1;
        c.lbaLow = 6;
        c.dataIn = true;
        return true;
    case ZELK_SMART_CMD_CHECK_POWER_MODE:
        c.command = 0xE5;
        // The mode is returned in the sector count register, not as data, so the registers must be
        // asked for even when the command succeeds.
        c.checkCondition = true;
        return true;
    case ZELK_SMART_CMD_STANDBY_NOW:
        c.command = 0xE0;
        return true;
    case ZELK_SMART_CMD_IDENTIFY:
        c.command = 0xEC;
        c.count = 1;
        c.dataIn = true;
        return true;
    case ZELK_SMART_CMD_IDENTIFY_PACKET:
        c.command = 0xA1;
        c.count = 1;
        c.dataIn = true;
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int sat_command_interface(int fd, int command, char *data)
{
    if (command == ZELK_SMART_CMD_PROBE)
        return 0;
    SatCommand c;
    if (!SatCommandOf(command, c)) {
        YLOG_ERR("unknown command:%d \n", command);
        return -1;
    }
    if ((c.dataIn || command == ZELK_SMART_CMD_CHECK_POWER_MODE) && data == nullptr)
        return -1;

    unsigned char cdb[16] = {};
    cdb[0] = kSatOpcode;
    // The protocol field starts at bit 1: a sector read gives 4 << 1 = 0x08, a command without
    // data 3 << 1 = 0x06.
    cdb[1] = static_cast<uint8_t>((c.dataIn ? kProtocolPioIn : kProtocolNonData) << 1);
    // A sector read gives 0x0C | 2 = 0x0E. The power mode check gives 0x20 | 0x0C = 0x2C, where
    // 0x20 asks for the ATA registers in the sense data.
    cdb[2] = static_cast<uint8_t>((c.checkCondition ? 0x20 : 0) | kFromDeviceInBlocks |
                                  (c.dataIn ? kLengthInCount : 0));
    // Each of these registers is a pair of bytes, high one first. The high bytes at 3, 5 and 7
    // serve extended commands only and stay 0.
    cdb[4] = c.feature;
    cdb[6] = c.count;
    cdb[8] = c.lbaLow;
    // A drive rejects a SMART command unless the LBA mid and high registers hold these two values.
    if (c.command == 0xB0) { // the SMART signature
        cdb[10] = 0x4F;
        cdb[12] = 0xC2;
    }
    cdb[14] = c.command;

    // Descriptor sense data has an 8-byte header, and the sector count is byte 5 of the ATA
    // descriptor after it; hence index 13 below.
    unsigned char sense[32] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = kSatTimeoutMs;
    // The buffer is zeroed first, so a transfer that comes up short leaves zeros and not the
    // caller's old bytes.
    if (c.dataIn) {
        std::memset(data, 0, ZELK_SMART_BLOCK_SIZE);
        io.dxfer_direction = SG_DXFER_FROM_DEV;
        io.dxfer_len = ZELK_SMART_BLOCK_SIZE;
        io.dxferp = data;
    } else {
        io.dxfer_direction = SG_DXFER_NONE;
    }
    if (::ioctl(fd, SG_IO, &io) != 0) {
        YLOG_ERR("sat ioctl HDIO_DRIVE_CMD error \n");
        return -1;
    }
    // The sector count of the ATA status return descriptor.
    if (command == ZELK_SMART_CMD_CHECK_POWER_MODE && io.sb_len_wr > 0)
        data[0] = static_cast<char>(sense[13]);
    return 0;
}
