/*
 * Decides from sysfs links and ids whether a disk hangs on the SoC's SATA host: 1 for yes, 0 for
 * no, -1 when the device link cannot be read.
 */
#include "zelk_disk.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

// The SoC SATA host shows as a platform device, or as one of two PCI
// controllers whose device id the controller's folder names.
extern "C" int ZELKDiskIsMvSocDriver(const char *szDevPath)
{
    if (!szDevPath) {
        YLOG_ERR("Bad parameter");
        return -1;
    }
    const std::string name(ylib::disk::BaseName(szDevPath));
    const std::string linkPath = "/sys/block/" + name + "/device";
    char link[128];
    const ssize_t n = ::readlink(linkPath.c_str(), link, sizeof link);
    // readlink() adds no terminator and cuts silently, so a completely filled buffer counts as too
    // long.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof link) {
        if (n >= 0)
            errno = ENAMETOOLONG;
        YLOG_ERR("readlink() from %s failed. (%s)", linkPath.c_str(), std::strerror(errno));
        return -1;
    }
    const std::string target(link, static_cast<std::size_t>(n));
    if (target.find("devices/platform/host") != std::string::npos)
        return 1;
    const std::size_t host = target.find("host");
    if (host == std::string::npos)
        return 0;
    // The link is relative to the disk's folder. A target
    // "../../devices/pci0000:00/0000:00:01.0/host0/..." is cut before "host", leaving the
    // controller's folder, whose "device" file holds the id.
    const auto id = ylib::disk::FirstLine(
        "/sys/block/" + name + "/" + target.substr(0, host) + "/device", 15);
    // The newline is part of the comparison, so a longer id that merely starts alike does not
    // match.
    return id && (*id == "0x7042\n" || *id == "0x6145\n") ? 1 : 0;
}
