// Shared pieces of the group database: its tables and the rules several
// group operations apply. Keys, text records and the line reader are the
// user database's own (user_db_internal.h).
#pragma once

#include <string>

#include "zelk_group.h"

namespace zelk::group {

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

// Upper-cased group names fit in 129 bytes with their zero.
inline constexpr int kGroupKeyMax = 129;

// A gid below 65536 other than 102 belongs to the system.
inline bool IsSystemGid(uint32_t gid) { return gid < 65536 && gid != 102; }

// Sets the three tables' sync times to 0: the next open rebuilds the
// database from the group files (a change the files never got).
void MarkGroupDbForRebuild(PZELKGROUPDB pDb);

// The temporary files the dump writes before they replace the group files.
inline constexpr const char *kGroupTemp = "/etc/group_tmp";
inline constexpr const char *kGroupDescTemp = "/etc/group_desc.tmp";

}  // namespace zelk::group
