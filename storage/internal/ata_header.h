// The 4-byte ATA request header (command, sector number, feature, sector
// count) that both the plain ATA request and the SoC driver's vendor
// command carry, filled for one command number.
#pragma once

#include <cstdint>

namespace ylib::smart {

constexpr uint8_t kAtaSmart = 0xB0;

// Fills the header for the command (the data commands ask for one sector);
// false for a command the header cannot carry. blStandbyTimer allows
// command 5 (set the standby timer to timerValue), which only the SoC
// driver supports.
bool FillAtaHeader(int command, uint8_t header[4], bool blStandbyTimer, uint8_t timerValue);

// Whether the command returns 512 bytes.
bool IsDataCommand(int command);

} // namespace ylib::smart
