#include "testing/support/standins/standin_devices.h"

#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "include/updt_flash.h"
#include "testing/preload/devices_control.h"
#include "testing/support/root/fixture.h"
#include "testing/support/standins/standin.h"

namespace ylib_testing {

namespace {

std::string controlPath(int n, const char *suffix)
{
    return std::string(ZELK_STANDIN_MTD_DIR) + "/mtd" + std::to_string(n) + "." + suffix;
}

std::string devicePath(int n) { return "/dev/mtd" + std::to_string(n); }

} // namespace

void addMtdDevice(int n, std::string_view flash, uint32_t eraseSize)
{
    // Written under another name and renamed into place: a write to the
    // device itself keeps NOR rules and could never set bits or grow it.
    const std::string staged = "/dev/.mtd" + std::to_string(n) + ".new";
    writeFile(staged, flash, 0644);
    if (std::rename(staged.c_str(), devicePath(n).c_str()) != 0)
        throw FixtureError("rename " + staged + " to " + devicePath(n));
    writeFile(controlPath(n, "erasesize"), std::to_string(eraseSize) + "\n");
    // Drops a lock marker left by an earlier device of the same number, so adding a device again
    // starts it unlocked.
    setMtdLocked(n, false);
}

std::string mtdFlash(int n)
{
    // With pread, which the stand-in does not see: looking at the flash
    // leaves no trace and counts against no read fault.
    const int fd = ::open(devicePath(n).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FixtureError("open " + devicePath(n));
    std::string flash;
    char chunk[65536];
    for (;;) {
        // The offset is the number of bytes gathered so far, so a short read simply continues
        // where it ended. With 100000 bytes of flash, full reads return 65536 and then 34464
        // bytes, and a third at offset 100000 returns 0 and ends the loop.
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(flash.size()));
        if (got == 0)
            break;
        if (got < 0) {
            ::close(fd);
            throw FixtureError("read " + devicePath(n));
        }
        flash.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    return flash;
}

bool mtdLocked(int n) { return ::access(controlPath(n, "locked").c_str(), F_OK) == 0; }

void setMtdLocked(int n, bool locked)
{
    if (locked)
        writeFile(controlPath(n, "locked"), "1\n");
    else
        ::unlink(controlPath(n, "locked").c_str());
}

std::optional<MtdExtent> mtdExtent(int n)
{
    const std::string path = controlPath(n, "extent");
    if (::access(path.c_str(), F_OK) != 0)
        return std::nullopt;
    // The record is two hexadecimal numbers: "20000 10000" gives start 131072 and size 65536. No
    // record means no extent, while one that does not parse is an error.
    MtdExtent extent;
    if (std::sscanf(readFile(path).c_str(), "%x %x", &extent.start, &extent.size) != 2)
        throw FixtureError("unreadable extent record " + path);
    return extent;
}

void misreadFisEntry(int n, const std::string &name, uint32_t dataLength)
{
    // The length is written in hexadecimal, so 4096 becomes "1000"; 32 bits need at most 8 digits.
    // The armed marker goes before the new rule is written, so an arming from an earlier rule
    // cannot carry over to it.
    char length[16];
    std::snprintf(length, sizeof length, "%x", dataLength);
    ::unlink(controlPath(n, "fis_misread.armed").c_str());
    writeFile(controlPath(n, "fis_misread"), std::string(length) + " " + name + "\n");
}

void addWholeFlash(const std::vector<std::string> &partitions,
                   const std::vector<uint32_t> &dataLengths, uint32_t units)
{
    if (partitions.size() != UPDT_MSYS_PARTITIONS || dataLengths.size() != UPDT_MSYS_PARTITIONS)
        throw FixtureError("a whole flash has 8 partitions");
    // The line holds the unit count and then the data lengths in partition order. Partition sizes
    // are not in it, since wholeFlashLayout takes them from the device files.
    std::string line = std::to_string(units);
    for (size_t i = 0; i < partitions.size(); ++i) {
        // Checked one partition at a time: a bad one throws after those before it were added, but
        // before the layout line is written.
        if (partitions[i].size() % UPDT_MSYS_BLOCK_SIZE != 0)
            throw FixtureError("partition " + std::to_string(i) + " is not whole blocks");
        addMtdDevice(static_cast<int>(i), partitions[i], UPDT_MSYS_BLOCK_SIZE);
        line += " " + std::to_string(dataLengths[i]);
    }
    writeFile(ZELK_STANDIN_MTD_WHOLE, line + "\n");
}

WholeFlashLayout wholeFlashLayout()
{
    WholeFlashLayout layout;
    std::istringstream in(readFile(ZELK_STANDIN_MTD_WHOLE));
    in >> layout.units;
    for (int i = 0; i < UPDT_MSYS_PARTITIONS; ++i) {
        uint32_t dataLength = 0;
        in >> dataLength;
        struct stat st;
        // Taken from the device file as it is now; a missing device counts as 0 bytes.
        layout.lengths.push_back(
            ::stat(devicePath(i).c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_size) : 0);
        layout.dataLengths.push_back(dataLength);
    }
    // One check is enough, because a failed extraction leaves the stream failed for all later
    // ones.
    if (!in)
        throw FixtureError("unreadable whole-flash layout");
    return layout;
}

void setLinkSpeed(const std::string &ifname, std::optional<int> mbits)
{
    const std::string path = std::string(ZELK_STANDIN_NET_DIR) + "/" + ifname + ".speed";
    if (mbits)
        writeFile(path, std::to_string(*mbits) + "\n");
    else
        ::unlink(path.c_str());
}

void skipPauses() { writeFile(ZELK_STANDIN_NO_PAUSE, ""); }

// The marker is not counted: if two of these objects overlap, the first one destroyed ends the
// skipping for both.
TimedWaitsSkipped::TimedWaitsSkipped() { writeFile(ZELK_STANDIN_NO_TIMED_WAIT, ""); }

TimedWaitsSkipped::~TimedWaitsSkipped() { ::unlink(ZELK_STANDIN_NO_TIMED_WAIT); }

TimedWaits tracedTimedWaits()
{
    TimedWaits waits;
    for (const TraceEntry &e : trace()) {
        // Only entries whose detail starts with "us=" carry a time, so an injected failure of the
        // same call is left out. "us=250000" adds 250000 to the total.
        if ((e.call != "usleep" && e.call != "nanosleep" && e.call != "semtimedop" &&
             e.call != "timer_settime") ||
            e.detail.rfind("us=", 0) != 0)
            continue;
        ++waits.count;
        waits.totalUs += std::stoull(e.detail.substr(3));
    }
    return waits;
}

} // namespace ylib_testing
