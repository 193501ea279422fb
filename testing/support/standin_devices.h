// The test side of the emulated MTD devices, link speeds and pauses of the
// stand-in library (testing/preload/mtd.c, link_speed.c, pause.c).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ylib_testing::standin {

// /dev/mtdN with this flash content and erase size; unlocked.
void addMtdDevice(int n, std::string_view flash, uint32_t eraseSize = 65536);
// The flash content of /dev/mtdN.
std::string mtdFlash(int n);
bool mtdLocked(int n);
void setMtdLocked(int n, bool locked);

// The extent the last extent request set on /dev/mtdN.
struct MtdExtent {
    uint32_t start = 0;
    uint32_t size = 0;
};
std::optional<MtdExtent> mtdExtent(int n);

// The speed (Mbit/s) the link-settings request reports for the interface;
// nullopt: the link's own.
void setLinkSpeed(const std::string &ifname, std::optional<int> mbits);

// From now on sleep() returns at once; the trace shows each "sleep" call.
void skipPauses();

} // namespace ylib_testing::standin
