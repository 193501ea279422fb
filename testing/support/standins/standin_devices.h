// The test side of the emulated MTD devices, link speeds and pauses of the
// stand-in library (testing/preload/mtd.c, link_speed.c, pause.c).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ylib_testing {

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

// Once the FIS request has rewritten the entry of that name in the
// directory on /dev/mtdN, every read() of the device shows the entry with
// this data length (the flash keeps what was written: mtdFlash shows it).
void misreadFisEntry(int n, const std::string &name, uint32_t dataLength);

// A board whose whole flash is one device (testing/preload/mtd_whole.c):
// /dev/mtd0 to /dev/mtd7 are its 8 partitions with this flash (each a whole
// number of 16384-byte blocks) and these data lengths, formatted into
// `units` blocks.
struct WholeFlashLayout {
    uint32_t units = 0;
    std::vector<uint32_t> lengths;     // bytes of each partition
    std::vector<uint32_t> dataLengths; // as the layout records them
};
void addWholeFlash(const std::vector<std::string> &partitions,
                   const std::vector<uint32_t> &dataLengths, uint32_t units = 967);
// The layout as the board's kernel would answer it now.
WholeFlashLayout wholeFlashLayout();

// The speed (Mbit/s) the link-settings request reports for the interface;
// nullopt: the link's own.
void setLinkSpeed(const std::string &ifname, std::optional<int> mbits);

// From now on sleep() returns at once; the trace shows each "sleep" call.
void skipPauses();

// While the object lives, usleep() and nanosleep() return at once in every
// process of the root and semtimedop() tries once without waiting, each
// traced with the time it was given: a retry loop of the code under test
// makes all its tries without its pauses, a lock held elsewhere fails at once
// as it would after its time limit, and the test still sees how long the code
// meant to wait. Kept to one call, since stand-in scripts and the tests
// themselves wait for events with such pauses.
class TimedWaitsSkipped {
public:
    TimedWaitsSkipped();
    ~TimedWaitsSkipped();
    TimedWaitsSkipped(const TimedWaitsSkipped &) = delete;
    TimedWaitsSkipped &operator=(const TimedWaitsSkipped &) = delete;
};

// The waits cut so far that the trace shows: how many, and the time they
// were given, in microseconds.
struct TimedWaits {
    unsigned count = 0;
    unsigned long long totalUs = 0;
};
TimedWaits tracedTimedWaits();

} // namespace ylib_testing
