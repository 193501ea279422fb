// Shared pieces of the group database: its tables and the rules several
// group operations apply. Keys, text records and the line reader are the
// user database's own (user_db_internal.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/internal/source_stamp.h"
#include "zelk_group.h"
#include "zelk_share.h"

namespace zelk::group {

// The group file and the description file as a build or a dump found them.
struct GroupSourceLooks {
    ylib::bdb::SourceLook group, desc;
};
// Looks at both files by path; false with the error set (0x0900 for a
// missing one).
bool LookAtGroupSources(GroupSourceLooks &looks);
// Stores them into the tables built from them, as GroupDbConfSyncTimeSet
// does. 0; -1.
int StoreGroupSourceLooks(PZELKGROUPDB pDb, const GroupSourceLooks &looks);

struct GroupTableSpec {
    PYLIBBDB ZELKGROUPDB::*member;
    const char *suffix;
    bool dup;
};
// In the order they are opened and renamed.
inline constexpr GroupTableSpec kGroupTables[3] = {
    {&ZELKGROUPDB::pGRPName, ".name.2668", false},
    {&ZELKGROUPDB::pGRPGID, ".id.2668", true},
    {&ZELKGROUPDB::pGRPDesc, ".desc.2668", false},
};

// Owner of a group record an operation reads for itself.
struct GroupRecordFree {
    void operator()(PZELKGROUP p) const { ZELKGroupFree(p); }
};
using GroupRecordPtr = std::unique_ptr<ZELKGROUP, GroupRecordFree>;

// The group read by ZELKGroupGet (local or through the name service);
// empty with the error state set.
GroupRecordPtr ReadGroup(const char *szName);

// Upper-cased group names fit in 129 bytes with their zero.
inline constexpr int kGroupKeyMax = 129;

// A gid below 65536 other than 102 belongs to the system.
inline bool IsSystemGid(uint32_t gid) { return gid < 65536 && gid != 102; }

// Groups the listings leave out: local ones of the system (gid up to 65535
// and not all ones) except "users", "administrators" in any ASCII case and
// gid 102.
bool HiddenSystemGroup(int type, uint32_t gid, std::string_view name);

// Runs read(db) on the group database opened under "pw" and "gr" shared
// (non-blocking tries for 5 seconds), closes it and releases the locks.
// read's result; -1 with 0x0400 (no lock), 0x0900 (no database) or 0x0500
// (the release failed, whatever read gave).
int ReadGroupDb(const std::function<int(PZELKGROUPDB)> &read);

// The line a group record is stored as, with gid in place of the record's
// (members that are no users left out); nullopt (logged) on a failure.
std::optional<std::string> PackGroupLine(PZELKGROUP pGroup, uint32_t gid);

// Gives the group stored under key (upper-cased) the members of pGroup and
// nothing else: its name, stored gid, gid record and description stay. It
// works for every group, "users" and the other system groups included,
// which a change through ZELKGroupDBSet refuses or keeps apart. 0; -1
// (0x1800 when no group is stored under key).
int StoreGroupMembers(PZELKGROUPDB pDb, const std::string &key, PZELKGROUP pGroup);

// Sets the three tables' sync times to 0: the next open rebuilds the
// database from the group files (a change the files never got).
void MarkGroupDbForRebuild(PZELKGROUPDB pDb);

// GROUPIShareRename on a share database the caller opened (and holds
// "smb" exclusive for): every whole "@old" entry of the folders' lists
// becomes "@new", the Samba configuration written once. 0; -1.
int RenameGroupInShares(PZELKSHAREDB pDb, const char *szOldGrp, const char *szNewGrp);

// The temporary files the dump writes before they replace the group files.
inline constexpr const char *kGroupTemp = "/etc/group_tmp";
inline constexpr const char *kGroupDescTemp = "/etc/group_desc.tmp";

}  // namespace zelk::group
