// Owners of the storage records that the space operations pass around, so
// every path out of an operation frees what it holds (string lists and
// hashes: core/internal/owned_containers.h).
#pragma once

#include <memory>

#include "zelk_lvm.h"
#include "zelk_raid.h"
#include "zelk_space.h"

namespace ylib::space {

struct SpaceListRelease {
    void operator()(SPACE_INFO *p) const { ZELKSpaceInfoListFree(p); }
};
using SpaceListPtr = std::unique_ptr<SPACE_INFO, SpaceListRelease>;

struct MetaListRelease {
    void operator()(SPACE_META *p) const { SpaceMetaListFree(p); }
};
using MetaListPtr = std::unique_ptr<SPACE_META, MetaListRelease>;

struct BlockRelease {
    void operator()(ZELK_BLOCK *p) const { ZELKSpaceBlockFree(p); }
};
using BlockPtr = std::unique_ptr<ZELK_BLOCK, BlockRelease>;

struct RaidRelease {
    void operator()(RAID_INFO *p) const { ZELKRaidInfoFree(p); }
};
using RaidPtr = std::unique_ptr<RAID_INFO, RaidRelease>;

struct RaidListRelease {
    void operator()(RAID_INFO_LIST *p) const { ZELKRaidListFree(p); }
};
using RaidListPtr = std::unique_ptr<RAID_INFO_LIST, RaidListRelease>;

struct GroupListRelease {
    void operator()(LVM_VG_SB_LIST *p) const { ZELKLvmVGSbListFree(p); }
};
using GroupListPtr = std::unique_ptr<LVM_VG_SB_LIST, GroupListRelease>;

struct VolumeGroupRelease {
    void operator()(LVM_VG_INFO *p) const { ZELKLvmVGInfoFree(p); }
};
using VolumeGroupPtr = std::unique_ptr<LVM_VG_INFO, VolumeGroupRelease>;

struct LogicalVolumeRelease {
    void operator()(LVM_LV_INFO *p) const { LvmLVInfoListFree(p); }
};
using LogicalVolumePtr = std::unique_ptr<LVM_LV_INFO, LogicalVolumeRelease>;

} // namespace ylib::space

namespace ylib::space {

// A copy of the array appended to a space's RAID list; false after logging.
bool RaidCopyPush(RAID_INFO_LIST **ppList, const RAID_INFO &raid);

} // namespace ylib::space
