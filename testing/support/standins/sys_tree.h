// Stand-ins for what the storage code reads of the kernel: a tmpfs over
// /sys in the old kernel's layout (disk folders under /sys/block with a
// relative "device" link into /sys/devices), the port-multiplier lists of
// /sys/class/scsi_host, a mount table of the test's own (this kernel has no
// ISO 9660, UDF or CIFS), the network links' class folders (bridge ports,
// the bonding driver's files), loaded modules, and the recording mount tool
// of the appliance.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

class SysTree {
public:
    // Where the disk's controller sits: a PCI SATA controller (whose device
    // id the controller's folder holds), the SoC's platform host, or a
    // device with no SCSI host at all.
    enum class Host { Pci, Platform, NoHost };
    struct Disk {
        std::string name;
        std::string model = "TEST DISK MODEL ";
        std::string state = "running";
        Host host = Host::Pci;
        std::string pciId = "0x2922";
    };

    SysTree();
    ~SysTree();
    SysTree(const SysTree &) = delete;
    SysTree &operator=(const SysTree &) = delete;

    void addDisk(const Disk &disk);
    // /sys/class/scsi_host/host<n>/zelk_pm_info with this device list.
    void addPortMultiplier(int host, std::string_view deviceList);
    // /sys/class/net/<name>/brport: the link is a bridge port.
    void addBridgePort(const std::string &name);
    // The bonding driver's files of a bond: "bonding/slaves" with this
    // text (names and blanks as the driver writes them) and "bonding/mode"
    // with this first line ("active-backup 1").
    void addBond(const std::string &name, std::string_view slavesLine, std::string_view modeLine);
    // /sys/module/<name>: a loaded kernel module ("8021q").
    void addModule(const std::string &name);

private:
    int nextHost_ = 0;
};

// The mount table of this test process (/proc/mounts) shows these lines
// while the object lives.
class MountTableLines {
public:
    explicit MountTableLines(std::string_view lines);
    ~MountTableLines();
    MountTableLines(const MountTableLines &) = delete;
    MountTableLines &operator=(const MountTableLines &) = delete;
};

// "/usr/zelk/bin/zelkmount": records each call and exits 0, or 1 for a
// "--remove" of one of the failing mount points.
StandinProgram zelkmountStandin(const std::vector<std::string> &failing = {});

} // namespace ylib_testing
