// Stand-ins for the platform's LVM tools, dmsetup and umount. The LVM tools
// share one state in the control folder (groups, physical volumes, logical
// volumes): vgs, pvs and lvs print the fields their "-o" option names from
// it, with the separator, unit suffix and two-blank indentation of the real
// listings; lvremove, vgremove and pvremove change it, so a removal chain
// can be checked by what is left. Every call is recorded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/support/root/fixture.h"

namespace ylib_testing {

struct LvmGroup {
    std::string name; // "vg1"
    std::string uuid;
    std::uint64_t size = 0; // bytes
    std::uint64_t free = 0;
    std::uint64_t extent = 4194304;
    bool operator==(const LvmGroup &) const = default;
};

struct LvmPhysical {
    std::string path;  // "/dev/md2"
    std::string group; // empty: a physical volume without a group
    bool operator==(const LvmPhysical &) const = default;
};

struct LvmLogical {
    std::string group; // "vg1"
    std::string name;  // "volume_1"
    std::string uuid;
    std::uint64_t size = 0;
    std::string physical; // the physical volume that holds it
    bool operator==(const LvmLogical &) const = default;
};

struct LvmState {
    std::vector<LvmGroup> groups;
    std::vector<LvmPhysical> physicals;
    std::vector<LvmLogical> logicals;
    bool operator==(const LvmState &) const = default;
};

// Replaces the tools' state.
void setLvmState(const LvmState &state);
// The state as the removals left it, in the order the tools list it.
LvmState lvmState();

// The tool ("vgs", "pvs", "lvs", "lvm", "lvremove", "vgremove", "pvremove")
// fails (exit 5) from now on without printing or changing anything.
void failLvmTool(const std::string &tool);
// The removal tool reports success from now on but changes nothing (a
// physical volume that stays listed after its removal).
void keepLvmState(const std::string &tool);

// The seven tools under /sbin, in that order.
struct LvmStandins {
    StandinProgram vgs, pvs, lvs, lvm, lvremove, vgremove, pvremove;
};
LvmStandins lvmStandins();

// "/sbin/dmsetup": create and reload take the target table on standard
// input; create, remove (a name or "/dev/mapper/" and a name), suspend,
// resume and table act on the target; create makes /dev/mapper/<name> as a
// block node, remove takes it away. An unknown target fails (exit 1).
StandinProgram dmsetupStandin();
// The command ("create", "reload", "suspend", "resume", "remove") fails
// (exit 1) from now on without acting.
void failDmsetup(const std::string &command);
// Suspended and not yet resumed.
bool mapperSuspended(const std::string &name);
// A target as if it had been created with this table.
void addMapperTarget(const std::string &name, std::string_view table);
// The live table of a target; nullopt when there is none.
std::optional<std::string> mapperTable(const std::string &name);

// "/bin/umount": takes -f, -k and -l before one mount point; exits 32 for
// one of the failing mount points, 0 otherwise (the host's own rejects -k).
StandinProgram umountStandin(const std::vector<std::string> &failing = {});

} // namespace ylib_testing
