// Space records as tests need them: a record with its arrays and their
// member partitions made from a short description, owned until the test
// hands it to a list.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "zelk_space.h"

namespace ylib_testing {

struct ArraySpec {
    std::string path;                 // "/dev/md2"
    std::vector<std::string> members; // "/dev/sda5" ..., in member order
    int levelBit = 0;                 // ZELK_RAID_LEVEL_*
    std::string uuid;
    int sbMajor = 0;
    int sbMinor = 0;
    // Status bits and slots of the members, by position; 0 for a member
    // past the end.
    std::vector<int> memberStatus;
    std::vector<int> memberSlots;
};

struct SpaceSpec {
    std::string path;
    std::string reference;
    std::string poolPath; // empty: the space's own path
    int type = ZELK_SPACE_TYPE_VOLUME;
    int devKind = ZELK_SPACE_DEV_MD;
    int state = ZELK_SPACE_STATE_NORMAL;
    std::vector<ArraySpec> arrays; // in list order
};

struct SpaceListFree {
    void operator()(SPACE_INFO *p) const { ZELKSpaceInfoListFree(p); }
};
using SpacePtr = std::unique_ptr<SPACE_INFO, SpaceListFree>;

// The text into a fixed field of a record; FixtureError when it does not fit.
void copyRecordField(char *field, std::size_t size, const std::string &text);

// A record made with ZELKSpaceInfoAlloc and the RAID record operations.
SpacePtr makeSpace(const SpaceSpec &spec);

// A volume group (reference count 0) with this path and UUID.
LVM_VG_INFO *makeVolumeGroup(const std::string &path, const std::string &uuid);

// A logical volume of a group: its type (ZELK_LVM_LV_*), name and the
// reference it serves; its path is "<group path>/<name>".
struct LogicalVolumeSpec {
    int type = ZELK_LVM_LV_VOLUME;
    std::string name;
    std::string reference;
};

// A volume group as the map records it: path, UUID, designed number of
// physical volumes, status and sizes, and its logical volumes in order.
struct VolumeGroupSpec {
    std::string path;
    std::string uuid;
    int designedPVCount = 0;
    int status = 1;
    unsigned long long totalSize = 0;
    unsigned long long freeSize = 0;
    unsigned long long extentSize = 0;
    std::vector<LogicalVolumeSpec> volumes;
};
LVM_VG_INFO *makeVolumeGroup(const VolumeGroupSpec &spec);

// The space map text of one storage pool "/dev/vg<N>" on one array, holding
// these volumes ("/volumeN" served by "/dev/vg<N>/volume_N"), N as given.
std::string poolMapText(int vg, const std::string &vgUUID, const std::string &mdPath,
                        const std::string &mdUUID, const std::vector<std::string> &volumeNumbers);

// The paths of a list, in order.
std::vector<std::string> spacePaths(const SPACE_INFO *head);

// "/tmp/space/space_building_<pid>_<serial>", a builder's file.
std::string buildingFile(pid_t pid, int serial);

// A pool metadata store as the device holds it (header, then key and value
// slots of 1024 bytes), for "<group path>/zelk_vg_reserved_area".
std::string poolMetaStore(const std::vector<std::pair<std::string, std::string>> &pairs);

// A volume on a volume group of its own (no pool); the group's map status
// decides flag 0x4 (a pool's volumes never carry their group's status).
std::string groupVolume(int vg, int md, int volume, const char *status);

} // namespace ylib_testing
