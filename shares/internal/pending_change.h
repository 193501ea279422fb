// The record of a share change that renames or moves a share: written
// before the first file of the change is touched, removed once its last
// follow-up has run. A change killed in between leaves it, and the next
// share change finds it and finishes the killed one first (the data move
// and the stored record when the configuration does not hold them yet, the
// follow-ups in any case), so that the exports, copy destinations, FTP
// root, default share and share map never name a share that is not there.
// A deletion batch keeps a record of its own the same way, so that the
// copy destinations never name a deleted share and its data never stays
// in "@tmp".
//
// Place: "/usr/zelk/etc/share_set/pending_change" and ".../pending_delete",
// in a folder of root's, mode 0700. Form: the line "#pending share change"
// (or "#pending share deletion"), then one "key=value" line per field, the
// texts in hexadecimal (a share name or path may hold any byte but NUL).
// A change record's "data" line says where a decryption's data is:
// "share" (the encrypted folder) or "copy" (the plain copy).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zelk_share.h"

namespace zelk::share::set {

inline constexpr const char *kPendingChangeDir = "/usr/zelk/etc/share_set";
inline constexpr const char *kPendingChangeFile = "/usr/zelk/etc/share_set/pending_change";
inline constexpr const char *kPendingDeletionFile = "/usr/zelk/etc/share_set/pending_delete";

// A share record held by its own texts.
struct ShareFields {
    std::string name, comment, path, deny, write, read;
    int fType = 0, browseable = 0, ftpDisable = 0, lenEncKey = 0;
    uint32_t flags = 0;

    static ShareFields Of(const ZELKSHARE &share);
    // A record pointing at these texts (valid while this object lives and
    // is not changed).
    ZELKSHARE Record();
    bool operator==(const ShareFields &) const = default;
};

struct PendingChange {
    ShareFields old;   // the stored share before the change
    ShareFields next;  // the record it is changed into
    bool encrypt = false, decrypt = false;
    // A decryption's plain copy is whole in the copy area (or already at
    // the share path): from then on the copy holds the data, and the
    // encrypted folder may go.
    bool copied = false;
    bool operator==(const PendingChange &) const = default;
};

// The record's text, and the change a text records (nullopt: not one).
std::string PendingChangeText(const PendingChange &change);
std::optional<PendingChange> ParsePendingChange(const std::string &text);

// 0; -1 (logged).
int WritePendingChange(const PendingChange &change);
// The recorded change; nullopt when there is none or it cannot be trusted
// (logged).
std::optional<PendingChange> ReadPendingChange();
void RemovePendingChange();

// The shares a deletion batch deletes: name, path and flags as stored
// before, and whether the data goes too.
struct PendingDeletion {
    struct Share {
        ShareFields share;  // only the name, the path and the flags are kept
        bool cleanData = false;
        bool operator==(const Share &) const = default;
    };
    std::vector<Share> shares;
    bool operator==(const PendingDeletion &) const = default;
};

std::string PendingDeletionText(const PendingDeletion &deletion);
std::optional<PendingDeletion> ParsePendingDeletion(const std::string &text);
// 0; -1 (logged).
int WritePendingDeletion(const PendingDeletion &deletion);
// nullopt when there is none or it cannot be trusted (logged).
std::optional<PendingDeletion> ReadPendingDeletion();
bool RemovePendingDeletion();  // false when the removal may not hold

}  // namespace zelk::share::set
