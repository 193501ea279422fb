// What the md array operations share: the strict "/dev/md%d" parse, the four
// kernel requests on an open array, the level tables, the status decision,
// the component size from sysfs and the array reading of a path list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ylib_list.h"
#include "zelk_raid.h"

struct mdu_array_info_s;

namespace ylib::raid {

// N of "/dev/mdN" (digits only, nothing after them); nothing otherwise.
std::optional<int> MdNumberOf(std::string_view path);

// The sysfs paths that match a glob pattern, sorted; none is no error.
// -1 with 0x8000 (logged) when the walk fails.
int SysPathsMatching(const char *pattern, std::vector<std::string> &paths);

// The kernel requests. 0; -1 with 0x0600 (ENODEV: the array is not active,
// nothing logged), 0x8000 (logged with errno) or 0x0D00 (missing buffer).
int RaidIoctlInfo(int fd, mdu_array_info_s *info);
int RaidIoctlSize(int fd, unsigned long long *bytes);
int RaidIoctlStatus(int fd, int *status);
int RaidRebuildStatusGet(int fd, RAID_REBUILD *rebuild);

// Level bit of an md level number; 0 (logged) for another level.
int RaidLevelBitGet(int level);
// Members an array of the level bit may lose; -1 (logged) for an unknown bit.
int RaidParityDiskCount(int levelBit, int raidDisks);
// Status from the members. 0; -1 for an unknown level.
int RaidDecideStatus(const mdu_array_info_s &info, const RAID_DISK *members, int *status);

// Component size in 512-byte sectors from sysfs for the device of fd; 0
// when it cannot be read.
unsigned long long RaidComponentSizeGet(int fd);
// Block major number of "mdp" from /proc/devices, kept once found; -1.
int MdpMajorGet();
// Bytes each member gives: KiB times 1024, 0 for RAID 0 and linear.
unsigned long long RaidMemberSizeGet(int levelBit, unsigned long long kib);

// ZELKRaidInfoGet; *unknownLevel tells a failure that came from an md level
// the system does not know (0x8000 set) from other failures.
int RaidInfoRead(const char *path, RAID_INFO **raid, bool *unknownLevel);

// ZELKRaidSuperblockGet; *toolFailed tells a failure that came from mdadm
// not ending well (not run, killed, another status, its listing cut), which
// says nothing of the disk, from a listing that says something wrong.
int RaidSuperblockRead(const char *path, RAID_SUPERBLOCK *sb, bool *toolFailed);

// Reads each path into the list. The count added; -1.
int RaidInfoEnumByPath(const YLIBSZLIST *paths, RAID_INFO_LIST **list);

} // namespace ylib::raid
