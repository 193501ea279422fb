// A running RAID system as the space map rebuild reads it: RAID support
// reported, the /sys fixture, the disks' port configuration, the mdadm and
// LVM stand-ins, the arrays that run and the super blocks their spaces left
// on the disks.
#pragma once

#include <string>
#include <vector>

#include "testing/support/fixture.h"
#include "testing/support/lvm_tools.h"
#include "testing/support/sys_tree.h"
#include "zelk_space.h"

namespace ylib_testing {

// "000000<md>:22222222:33333333:44444444", the UUID of array md.
std::string raidArrayUuid(int md);

// RAID support, /sys, disks sda to sdf of 1 MiB on internal ports, mdadm and
// the LVM tools, for as long as the object lives.
struct RaidSystem {
    SysTree sys;
    StandinProgram raidSupport{"/bin/get_key_value", "echo yes"};
    StandinProgram mdadm;
    standin::LvmStandins lvm;
    RaidSystem();
};

// A running RAID 1 of these partitions ("sda5" ...); mdadm tells its UUID
// (raidArrayUuid) unless told not to.
void addRaidArray(int md, const std::vector<std::string> &members, bool uuidReadable = true);

// What a space's super block says.
struct SpaceBlockSpec {
    int type = ZELK_SPACE_TYPE_VOLUME;
    std::string reference, reuseId, description, vgPath, vgUUID;
    int designed = 0;
    std::vector<int> arrays; // md numbers, their UUIDs by raidArrayUuid
};

// The space's super block on each of these disks ("/dev/sda" ...), as the
// builder left it.
void writeSpaceBlock(const std::vector<std::string> &disks, const SpaceBlockSpec &spec);

} // namespace ylib_testing
