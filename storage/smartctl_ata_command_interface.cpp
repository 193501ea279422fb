/*
 * Sends one drive command through the HDIO_DRIVE_CMD ioctl. The shared header builder fills the
 * first four bytes of a buffer, the reply comes back in that same buffer, and the sector or the
 * power mode is copied from it to the caller.
 */
#include "zelk_smart.h"

#include <cerrno>
#include <cstring>
#include <linux/hdreg.h>
#include <sys/ioctl.h>

#include "core/internal/log.h"
#include "storage/internal/ata_header.h"

extern "C" int ata_command_interface(int fd, int command, char *data)
{
    // The 4-byte header, then room for the sector the drive returns.
    unsigned char request[4 + ZELK_SMART_BLOCK_SIZE] = {};
    if (!ylib::smart::FillAtaHeader(command, request, false, 0))
        return -1;
    const bool returnsData = ylib::smart::IsDataCommand(command);
    if ((returnsData || command == ZELK_SMART_CMD_CHECK_POWER_MODE) && data == nullptr)
        return -1;

    // A packet device answers identify only as one, and the other way round.
    if (command == ZELK_SMART_CMD_IDENTIFY || command == ZELK_SMART_CMD_IDENTIFY_PACKET) {
        struct hd_driveid identity;
        // With bit 15 of the config word set the two opcodes change places: IDENTIFY goes out as
        // 0xA1 and IDENTIFY_PACKET as 0xEC. If the identity cannot be read, the opcode from the
        // header builder stays.
        if (::ioctl(fd, HDIO_GET_IDENTITY, &identity) == 0 && (identity.config & 0x8000))
            request[0] = command == ZELK_SMART_CMD_IDENTIFY ? 0xA1 : 0xEC;
    }

    const int result = ::ioctl(fd, HDIO_DRIVE_CMD, command == ZELK_SMART_CMD_PROBE ? nullptr
                                                                                   : request);
    if (result != 0) {
        // The probe passes a null request, so EINVAL is an accepted answer to it; for other
        // commands it is a failure.
        if (command == ZELK_SMART_CMD_PROBE && errno == EINVAL)
            return 0;
        YLOG_ERR("ata ioctl HDIO_DRIVE_CMD error \n");
        return -1;
    }
    // The reply holds status, error and sector count in bytes 0 to 2, so the power mode is byte 2,
    // while a returned sector starts after the 4-byte header.
    if (command == ZELK_SMART_CMD_CHECK_POWER_MODE)
        data[0] = static_cast<char>(request[2]);
    else if (returnsData)
        std::memcpy(data, request + 4, ZELK_SMART_BLOCK_SIZE);
    return 0;
}
