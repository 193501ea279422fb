/*
 * Reads a mode page twice, once for its current values and once for its mask of changeable bits,
 * builds the new page in a third buffer and sends that with mode select. The drive is not written
 * to unless both reads succeed.
 */
#include "zelk_smart.h"

#include <cstring>

#include "core/internal/log.h"

// Sets the informational exceptions control mode page to report through
// the SMART road, keeping every field the drive does not let us change.
extern "C" int ScsiSmartEnable(int fd, ZELK_SMART_INTERFACE iface)
{
    if (iface == nullptr)
        return -1;
    unsigned char current[ZELK_SMART_BLOCK_SIZE] = {};
    unsigned char changeable[ZELK_SMART_BLOCK_SIZE] = {};
    if (iface(fd, ZELK_SAS_CMD_MODE_SENSE_CURRENT, reinterpret_cast<char *>(current)) != 0) {
        YLOG_ERR("sas_command_interface SCSI_MOD_SENSE_CURRENT failed.");
        return -1;
    }
    if (iface(fd, ZELK_SAS_CMD_MODE_SENSE_CHANGEABLE, reinterpret_cast<char *>(changeable)) !=
        0) {
        YLOG_ERR("sas_command_interface SCSI_MOD_SENSE_CHANGABLE failed.");
        return -1;
    }
    unsigned char select[ZELK_SMART_BLOCK_SIZE] = {};
    std::memcpy(select, current, 64);
    select[2] = static_cast<unsigned char>(select[2] & ~0x10);
    // The page follows a 4-byte header and the block descriptors, whose length is header byte 3.
    // With 8 bytes of descriptors it starts at 12. The same offset is used in all three buffers.
    const std::size_t page = static_cast<std::size_t>(current[3]) + 4;
    // page + 11 stays below 4 + 255 + 12: inside every 512-byte buffer.
    unsigned char *p = select + page;
    const unsigned char *cur = current + page;
    const unsigned char *chg = changeable + page;
    p[2] = 0x10;
    p[3] = 6;
    std::memset(p + 4, 0, 7);
    p[11] = 1;
    // A mask of 0x14 gives 0x10 and a mask of 0x08 gives 0; a mask of 0 keeps the current byte.
    p[2] = chg[2] != 0 ? static_cast<unsigned char>(chg[2] & 0x10) : cur[2];
    // A zero mask byte means the drive allows no change there, so its current byte is sent back.
    // If chg[11] is 0, the 1 set above gives way to cur[11].
    for (int i = 3; i <= 11; ++i)
        if (chg[i] == 0)
            p[i] = cur[i];
    if (iface(fd, ZELK_SAS_CMD_MODE_SELECT, reinterpret_cast<char *>(select)) != 0) {
        YLOG_ERR("sas_command_interface SCSI_MODE_SELECT failed.");
        return -1;
    }
    return 0;
}
