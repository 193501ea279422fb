// The test side of the emulated md arrays (testing/preload/md.c): the
// array's device and control files, its member folders in the /sys fixture
// (which must be mounted: SysTree), kernel list files bound over /proc, and
// the recording mdadm stand-in whose listings a test chooses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

struct MdMember {
    std::string name;  // dev-<name> under the array's md folder
    std::string state; // content of "state" ("in_sync", "spare", "faulty,in_sync" ...)
    std::string slot;  // content of "slot" ("0", "none" ...)
};

struct MdArray {
    int md = 0;
    int level = 1; // md level number (-1 linear)
    int raidDisks = 2;
    int activeDisks = 2;
    int spareDisks = 0;
    int majorVersion = 1;
    int minorVersion = 2;
    std::uint32_t sizeKiB = 1024; // the 32-bit size field
    std::uint64_t bytes = 1 << 20; // what the size request reports
    std::vector<MdMember> members;
    int statusWord = 0;                      // array-status request
    std::array<std::uint64_t, 3> sync = {};  // activity, position, end
    bool device = true; // make /dev/mdN a regular file (false: the test binds one)
};

// The running array: its device, control files and sysfs member folders.
void addMdArray(const MdArray &array);
// The array stops: every md request on its device fails with ENODEV.
void stopMdArray(int md);
bool mdArrayRunning(int md);

// What "mdadm -E /dev/<name>" prints; nothing when never set or zeroed.
void setMdadmListing(const std::string &name, std::string_view listing);
bool hasMdadmListing(const std::string &name);
// From now on "mdadm -S" fails (exit 1).
void failMdadmStop();
// "/sbin/mdadm": -E prints the listing, -S stops the array, --zero-superblock
// removes the listing; every call recorded.
StandinProgram mdadmStandin();

} // namespace ylib_testing

namespace ylib_testing {

// A kernel list file such as "/proc/partitions" or "/proc/devices" shows
// this text while the object lives.
class ProcFileLines {
public:
    ProcFileLines(std::string procPath, std::string_view text);
    ~ProcFileLines();
    ProcFileLines(const ProcFileLines &) = delete;
    ProcFileLines &operator=(const ProcFileLines &) = delete;

private:
    std::string path_;
};

} // namespace ylib_testing
