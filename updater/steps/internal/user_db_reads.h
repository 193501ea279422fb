// Reads of many users' records in one use of the user database: a step
// that walks every user would otherwise take the "pw" lock, open and check
// the tables and close them again for each user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/internal/owned_containers.h"

namespace updt::steps {

struct UserIds {
    uint32_t uid;
    uint32_t gid;
};

// For each local name from index `from` on, the uid and gid that
// ZELKUserGetUGID gives while the database stays as it is now, read under
// one "pw" lock taken shared as that look-up takes it. An entry is empty
// where the look-up would fail or was not made (a name that is not local,
// no lock, no database): the caller asks ZELKUserGetUGID for it, which
// fails, logs and sets the error state as it always does. Entries before
// `from` are empty.
std::vector<std::optional<UserIds>> ReadUserIds(const std::vector<std::string> &names,
                                                size_t from = 0);

// The privilege list ZELKUserPrivilegeGet gives for each name (the stored
// list, else the default one), read the same way; an entry is empty where
// no list was read (admin, guest, no lock, no database) and the caller
// asks ZELKUserPrivilegeGet for it.
std::vector<ylib::SzListPtr> ReadPrivilegeLists(const std::vector<std::string> &names);

}  // namespace updt::steps
