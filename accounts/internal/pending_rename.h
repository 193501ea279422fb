// The records of account changes whose follow-up steps have not all run
// yet. A change writes its record before it writes the first file and
// removes it once every follow-up step is done; a change that finds one
// (its writer was killed in between) finishes the steps first.
//
// - User renames: homes, preference folders, share and group lists, chroot
//   list, VPN and network-backup entries of the renamed users.
// - Group renames: the shared folders' access lists ("@<group>").
// - Homes owed: the home folders of created users, given to them.
//
// Place: "/usr/zelk/etc/user_set/", in a folder of root's, mode 0700,
// beside the system's configuration: a record must outlive a restart (not
// /tmp) and nobody but root may put one there. Form: small text, replaced
// as a whole (temporary file, fsync, rename, folder fsync), mode 0600: a
// header line, then one line per item in the change's order (a swap
// through a free name needs its steps in turn):
//   "pending_rename"        "#pending user renames"  "<uid>:<old name>:<new name>"
//   "pending_group_rename"  "#pending group renames" "<gid>:<old name>:<new name>"
//   "pending_homes"         "#pending user homes"    "<uid>:<name>"
// The old name spelled as it was stored, the id the account has once
// changed. Account names hold no ":" and no line break.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk::user {

inline constexpr const char *kPendingRenameDir = "/usr/zelk/etc/user_set";
inline constexpr const char *kPendingRenameFile = "/usr/zelk/etc/user_set/pending_rename";

enum class PendingKind { UserRenames, GroupRenames, UserHomes };

struct PendingRename {
    uint32_t uid = 0;  // the account's id once changed (a gid for groups)
    std::string from;  // stored spelling before the rename (the name, for a home)
    std::string to;    // the name it was given (the name, for a home)
    bool operator==(const PendingRename &) const = default;
};

// The record's text for these items; nullopt when a name cannot be
// written on a line of it.
std::optional<std::string> PendingText(PendingKind kind, const std::vector<PendingRename> &items);
// The items of a record's text; nullopt when it is not one of this kind.
std::optional<std::vector<PendingRename>> ParsePending(PendingKind kind, const std::string &text);

// Writes the record (replacing one there). 0; -1 (logged).
int WritePending(PendingKind kind, const std::vector<PendingRename> &items);
// The items of the record there; empty when there is none. A record that
// is not root's regular file closed to others, or whose folder is not
// root's and closed to others, or that cannot be read, counts as none
// (logged).
std::vector<PendingRename> ReadPending(PendingKind kind);
// Removes the record (the folder is synced, so the removal holds), and
// the temporary files of records whose writers were killed.
void RemovePending(PendingKind kind);

inline int WritePendingRenames(const std::vector<PendingRename> &renames)
{
    return WritePending(PendingKind::UserRenames, renames);
}
inline std::vector<PendingRename> ReadPendingRenames()
{
    return ReadPending(PendingKind::UserRenames);
}
inline void RemovePendingRenames()
{
    RemovePending(PendingKind::UserRenames);
}

}  // namespace zelk::user
