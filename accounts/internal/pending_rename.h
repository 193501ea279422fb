// The record of user renames whose follow-up steps (homes, preference
// folders, share and group lists, chroot list, VPN and network-backup
// entries) have not all run yet. A batch writes it before it writes the
// account files and removes it once those steps are done; a batch that
// finds it (its writer was killed in between) finishes the steps first.
//
// Place: "/usr/zelk/etc/user_set/pending_rename", in a folder of root's,
// mode 0700, beside the system's configuration: it must outlive a restart
// (not /tmp) and nobody but root may put one there. Form: small text,
// replaced as a whole (temporary file, fsync, rename, folder fsync), mode
// 0600: the line "#pending user renames" then one line per renamed item in
// the batch's order (a swap through a free name needs its steps in turn),
// "<uid>:<old name>:<new name>", the old name spelled as it was stored and
// the uid the renamed user has. User names hold no ":" and no line break.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk::user {

inline constexpr const char *kPendingRenameDir = "/usr/zelk/etc/user_set";
inline constexpr const char *kPendingRenameFile = "/usr/zelk/etc/user_set/pending_rename";

struct PendingRename {
    uint32_t uid = 0;  // the user's uid once renamed
    std::string from;  // stored spelling before the rename
    std::string to;    // the name it was given
    bool operator==(const PendingRename &) const = default;
};

// The record's text for these renames; nullopt when a name cannot be
// written on a line of it.
std::optional<std::string> PendingRenameText(const std::vector<PendingRename> &renames);
// The renames of a record's text; nullopt when it is not one.
std::optional<std::vector<PendingRename>> ParsePendingRenames(const std::string &text);

// Writes the record (replacing one there). 0; -1 (logged).
int WritePendingRenames(const std::vector<PendingRename> &renames);
// The renames of the record there; empty when there is none. A record that
// is not root's regular file closed to others, or whose folder is not
// root's and closed to others, or that cannot be read, counts as none
// (logged).
std::vector<PendingRename> ReadPendingRenames();
// Removes the record (the folder is synced, so the removal holds).
void RemovePendingRenames();

}  // namespace zelk::user
