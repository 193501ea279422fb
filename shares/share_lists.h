// Renaming an account in the access lists of every shared folder: the
// deny, write and read lists are comma-separated entries ("@" and a group
// name for a group), and a rename touches whole entries only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zelk_share.h"

namespace zelk::share {

// The list with every entry equal byte-wise to oldEntry replaced by
// newEntry; every other entry, the empty ones too, stays as it was.
// nullopt when no entry equals oldEntry.
std::optional<std::string> ReplaceListEntries(std::string_view list, std::string_view oldEntry,
                                              std::string_view newEntry);

// One list of a shared folder: 1 with the changed text in out, 0 unchanged,
// -1 failed (the error state set).
using ShareListEdit = std::function<int(const char *szList, std::string &out)>;

// Runs edit over the deny, write and read lists of every shared folder of
// the open database. The folders with a changed list are stored again
// after the walk (so the walk never meets a record it wrote), with all
// they had (their key length too) and the new lists; when at least one
// folder was visited the Samba configuration is written once. The caller
// holds "smb" exclusive. 0; -1 (the first failure ends the work, nothing
// is stored after it and the configuration is not written).
int EditShareAccessLists(PZELKSHAREDB pDb, const ShareListEdit &edit);

}  // namespace zelk::share
