// Space records as tests need them: a record with its arrays and their
// member partitions made from a short description, owned until the test
// hands it to a list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zelk_space.h"

namespace ylib_testing {

struct ArraySpec {
    std::string path;                 // "/dev/md2"
    std::vector<std::string> members; // "/dev/sda5" ..., in member order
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

// A record made with ZELKSpaceInfoAlloc and the RAID record operations.
SpacePtr makeSpace(const SpaceSpec &spec);

// A volume group (reference count 0) with this path and UUID.
LVM_VG_INFO *makeVolumeGroup(const std::string &path, const std::string &uuid);

// The paths of a list, in order.
std::vector<std::string> spacePaths(const SPACE_INFO *head);

} // namespace ylib_testing
