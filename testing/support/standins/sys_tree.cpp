/*
 * Lays a fake /sys and a fake mount table over the real ones by mounting, so code under test reads
 * its usual paths. A SysTree covers /sys with an empty tmpfs that the add methods fill; a
 * MountTableLines binds a file over this process's own table. Both undo their mount when
 * destroyed, and mounting needs the privilege for it.
 */
#include "testing/support/standins/sys_tree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

#include "testing/preload/control.h"

namespace ylib_testing {
namespace {

// Reads errno, so it has to follow the failed call directly.
[[noreturn]] void sysTreeFailed(const std::string &what)
{
    throw FixtureError(what + ": " + std::strerror(errno));
}

void linkTo(const std::string &target, const std::string &path)
{
    if (::symlink(target.c_str(), path.c_str()) != 0)
        sysTreeFailed("symlink " + path);
}

const char kFixtureMounts[] = ZELK_STANDIN_DIR "/mounts";
const char kOwnMounts[] = "/proc/self/mounts";

} // namespace

SysTree::SysTree()
{
    if (::mount("sysfs-standin", "/sys", "tmpfs", 0, "mode=0755") != 0)
        sysTreeFailed("mount a tmpfs over /sys");
    makeDir("/sys/block");
    makeDir("/sys/devices");
}

// A lazy unmount: it succeeds even while something still holds a file open in the tree.
SysTree::~SysTree() { ::umount2("/sys", MNT_DETACH); }

// The first Pci disk gets host 0 and the folder pci0000:00/0000:00:01.0/host0/target0:0:0/0:0:0:0
// below /sys/devices. The slot is the host number plus one in hex, so the tenth disk sits at 0a.
// Every disk uses up a number, NoHost ones too, which matters when picking the host for
// addPortMultiplier.
void SysTree::addDisk(const Disk &disk)
{
    const int h = nextHost_++;
    const std::string scsi = "host" + std::to_string(h) + "/target" + std::to_string(h) +
                             ":0:0/" + std::to_string(h) + ":0:0:0";
    std::string device; // below /sys/devices
    switch (disk.host) {
    case Host::Pci: {
        char function[32];
        std::snprintf(function, sizeof function, "pci0000:00/0000:00:%02x.0", h + 1);
        writeFile(std::string("/sys/devices/") + function + "/device", disk.pciId + "\n");
        device = std::string(function) + "/" + scsi;
        break;
    }
    case Host::Platform:
        device = "platform/" + scsi;
        break;
    case Host::NoHost:
        device = "virtual/block/" + disk.name + "/device";
        break;
    }
    const std::string folder = "/sys/devices/" + device;
    makeDir(folder);
    writeFile(folder + "/model", disk.model + "\n");
    writeFile(folder + "/state", disk.state + "\n");
    makeDir("/sys/block/" + disk.name);
    // Relative to /sys/block/<name>, the two steps up lead to /sys.
    linkTo("../../devices/" + device, "/sys/block/" + disk.name + "/device");
}

void SysTree::addPortMultiplier(int host, std::string_view deviceList)
{
    writeFile("/sys/class/scsi_host/host" + std::to_string(host) + "/zelk_pm_info",
              "zelk_device_list=" + std::string(deviceList) + "\n");
}

void SysTree::addBridgePort(const std::string &name)
{
    makeDir("/sys/class/net/" + name + "/brport");
}

void SysTree::addBond(const std::string &name, std::string_view slavesLine,
                      std::string_view modeLine)
{
    const std::string folder = "/sys/class/net/" + name + "/bonding";
    writeFile(folder + "/slaves", std::string(slavesLine) + "\n");
    writeFile(folder + "/mode", std::string(modeLine) + "\n");
}

void SysTree::addModule(const std::string &name) { makeDir("/sys/module/" + name); }

// Only this process's entry is covered; a child process reads its own, real table. The fixture
// file has one fixed path, so keep one object alive at a time.
MountTableLines::MountTableLines(std::string_view lines)
{
    writeFile(kFixtureMounts, lines);
    // /proc/mounts is /proc/self/mounts: this process's own entry is what
    // the code under test reads.
    if (::mount(kFixtureMounts, kOwnMounts, nullptr, MS_BIND, nullptr) != 0)
        sysTreeFailed("bind the mount table fixture");
}

MountTableLines::~MountTableLines() { ::umount2(kOwnMounts, MNT_DETACH); }

// The list is written even when empty, because the script's loop reads from it. Mount points must
// match whole: with "/mnt/a" failing, removing /mnt/a exits 1 and /mnt/ab exits 0. A first
// argument other than --remove exits 2.
StandinProgram zelkmountStandin(const std::vector<std::string> &failing)
{
    const std::string list = std::string(ZELK_STANDIN_DIR) + "/zelkmount.failing";
    std::string text;
    for (const std::string &point : failing)
        text += point + "\n";
    writeFile(list, text);
    return StandinProgram("/usr/zelk/bin/zelkmount",
                          "[ \"$1\" = --remove ] || exit 2\n"
                          "while IFS= read -r __point; do\n"
                          "  [ \"$__point\" = \"$2\" ] && exit 1\n"
                          "done < '" + list + "'\n"
                          "exit 0\n");
}

} // namespace ylib_testing
