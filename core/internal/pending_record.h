// The record a change spanning several files writes before the first of
// them changes and removes once the last is done, so that the next change
// of its kind can finish what a killed one left (the user renames, the
// share changes). It lives in a folder of root's, mode 0700, beside the
// system's configuration: it must outlive a restart (not /tmp) and nobody
// but root may put one there. A record is small text replaced as a whole
// (temporary file, fsync, rename, folder fsync), mode 0600.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ylib::pending {

// A record's place: its folder and its name in it.
struct Place {
    const char *folder;
    const char *name;
};

// Writes the record (replacing one there), making its folder when missing.
// 0; -1 (logged).
int Write(const Place &place, std::string_view text);
// The text of the record there (temporary files of killed writers of it
// are removed first); nullopt when there is none, or when the
// record is not root's regular file closed to others for writing, its folder
// not root's and closed to others, it is larger than maxBytes or cannot be
// read (logged).
std::optional<std::string> Read(const Place &place, std::size_t maxBytes);
// Removes the record (the folder is synced, so the removal holds). false
// when the removal may not hold (logged).
bool Remove(const Place &place);

}  // namespace ylib::pending
