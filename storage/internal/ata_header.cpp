/*
 * Turns a command number into the four bytes of an ATA request and tells which commands bring data
 * back. The two switches must agree: each command that IsDataCommand accepts is one for which
 * FillAtaHeader asks for one sector in header[3], so a new data command needs a case in both.
 */
#include "storage/internal/ata_header.h"

#include "zelk_smart.h"

namespace ylib::smart {

bool FillAtaHeader(int command, uint8_t header[4], bool blStandbyTimer, uint8_t timerValue)
{
    // The SMART opcode is the default, and commands outside SMART replace it. These writes come
    // before the command is checked, so the header is changed even when false is returned.
    header[0] = kAtaSmart;
    header[1] = header[2] = header[3] = 0;
    switch (command) {
    case ZELK_SMART_CMD_ENABLE:
        header[1] = 1;
        header[2] = 0xD8;
        return true;
    case ZELK_SMART_CMD_READ_VALUES:
        header[2] = 0xD0;
        header[3] = 1;
        return true;
    case ZELK_SMART_CMD_READ_THRESHOLDS:
        header[1] = 1;
        header[2] = 0xD1;
        header[3] = 1;
        return true;
    case ZELK_SMART_CMD_READ_SELFTEST_LOG:
        header[1] = 6;
        header[2] = 0xD5;
        header[3] = 1;
        return true;
    case ZELK_SMART_CMD_CHECK_POWER_MODE:
        header[0] = 0xE5;
        return true;
    case ZELK_SMART_CMD_SET_STANDBY_TIMER:
        if (!blStandbyTimer)
            return false;
        header[0] = 0xE3;
        // Here the count byte carries the timer setting, not a number of sectors.
        header[3] = timerValue;
        return true;
    case ZELK_SMART_CMD_STANDBY_NOW:
        header[0] = 0xE0;
        return true;
    case ZELK_SMART_CMD_IDENTIFY:
        header[0] = 0xEC;
        header[3] = 1;
        return true;
    case ZELK_SMART_CMD_IDENTIFY_PACKET:
        header[0] = 0xA1;
        header[3] = 1;
        return true;
    case ZELK_SMART_CMD_PROBE:
        return true;
    default:
        return false;
    }
}

bool IsDataCommand(int command)
{
    switch (command) {
    case ZELK_SMART_CMD_READ_VALUES:
    case ZELK_SMART_CMD_READ_THRESHOLDS:
    case ZELK_SMART_CMD_READ_SELFTEST_LOG:
    case ZELK_SMART_CMD_IDENTIFY:
    case ZELK_SMART_CMD_IDENTIFY_PACKET:
        return true;
    default:
        return false;
    }
}

} // namespace ylib::smart
