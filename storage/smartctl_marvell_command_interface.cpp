/*
 * Sends drive commands through SCSI_IOCTL_SEND_COMMAND in the layout the SoC driver expects. The
 * ATA header is built in place at its offset, then the two lengths and the vendor command block
 * are written in front of it. One buffer serves as request and reply.
 */
#include "zelk_smart.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <scsi/scsi_ioctl.h>
#include <sys/ioctl.h>

#include "core/internal/log.h"
#include "storage/internal/ata_header.h"

namespace {

// The SoC driver's request: input and output lengths (32-bit, host order),
// its 6-byte vendor command block, then the ATA header and room for the
// sector. The reply lands over the header.
constexpr std::size_t kMvRequestSize = 548;
// The whole request less its two 4-byte length fields: 548 - 8 = 540.
constexpr uint32_t kMvLength = 540;
constexpr std::size_t kMvCdbAt = 8;
// Two lengths of 4 bytes put the command block at 8, and its 6 bytes put the header at 14.
constexpr std::size_t kMvHeaderAt = 14;
constexpr uint8_t kMvCdb[6] = {0x0C, 0, 0, 0, 0x06, 0};

} // namespace

extern "C" int marvell_command_interface(int fd, int command, char *data)
{
    unsigned char request[kMvRequestSize] = {};
    const bool timer = command == ZELK_SMART_CMD_SET_STANDBY_TIMER;
    // The timer value is taken from data[0] while the header is built, so this null check has to
    // come before FillAtaHeader.
    if (timer && data == nullptr)
        return -1;
    if (!ylib::smart::FillAtaHeader(command, request + kMvHeaderAt, true,
                                    timer ? static_cast<uint8_t>(data[0]) : 0))
        return -1;
    const bool returnsData = ylib::smart::IsDataCommand(command);
    if ((returnsData || command == ZELK_SMART_CMD_CHECK_POWER_MODE) && data == nullptr)
        return -1;
    std::memcpy(request, &kMvLength, sizeof kMvLength);
    std::memcpy(request + sizeof kMvLength, &kMvLength, sizeof kMvLength);
    std::memcpy(request + kMvCdbAt, kMvCdb, sizeof kMvCdb);

    const int result = ::ioctl(fd, SCSI_IOCTL_SEND_COMMAND,
                               command == ZELK_SMART_CMD_PROBE ? nullptr : request);
    if (result != 0) {
        if (command == ZELK_SMART_CMD_PROBE && errno == EINVAL)
            return 0;
        YLOG_ERR("marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n");
        return -1;
    }
    // The reply begins at byte 14, over the header, so the sector is copied from there and not
    // from four bytes further on. The power mode is at 14 + 3 = 17.
    if (command == ZELK_SMART_CMD_CHECK_POWER_MODE)
        data[0] = static_cast<char>(request[kMvHeaderAt + 3]);
    else if (returnsData)
        std::memcpy(data, request + kMvHeaderAt, ZELK_SMART_BLOCK_SIZE);
    return 0;
}
