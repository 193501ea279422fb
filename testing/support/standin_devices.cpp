/*
 * Drives the emulated devices through plain files: flash content under /dev, settings as small
 * files in the control folders. Setters write or remove a file and getters read it back, so this
 * process keeps no state of its own. For a lock or a link speed, a missing file is itself a
 * setting: unlocked, or no override.
 */
#include "testing/support/standin_devices.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/preload/devices_control.h"
#include "testing/support/fixture.h"

namespace ylib_testing::standin {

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
    // Clears a lock file that an earlier device of the same number may have left.
    setMtdLocked(n, false);
}

std::string mtdFlash(int n) { return readFile(devicePath(n)); }

bool mtdLocked(int n) { return ::access(controlPath(n, "locked").c_str(), F_OK) == 0; }

void setMtdLocked(int n, bool locked)
{
    // mtdLocked looks only at whether the file exists. The unlink result is ignored, so unlocking
    // an unlocked device does nothing.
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
    MtdExtent extent;
    // Both numbers are hexadecimal: "20000 10000" gives start 0x20000 and size 0x10000.
    if (std::sscanf(readFile(path).c_str(), "%x %x", &extent.start, &extent.size) != 2)
        throw FixtureError("unreadable extent record " + path);
    return extent;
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

} // namespace ylib_testing::standin
