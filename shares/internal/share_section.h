// A share record from the keys of its Samba section, with the user and
// group tables that validate its lists already open.
#pragma once

#include "shares/share_db.h"

#include <string_view>

namespace zelk::share {

// The keys of a share section that hold lists of users and groups. Their
// values are read in the file service's own list syntax, quotes and all.
bool ShareListKey(std::string_view key);

// ShareAllocFromConf with the account tables given. NULL with the error
// state set.
PZELKSHARE ShareFromSection(const char *szName, const YLIBSZHASH *pHash,
                            const AccountTables &accounts);

// Builds the record of a collected share section and stores it as a new
// share; with pAccounts NULL the tables are opened for it. 0; -1 (logged).
int StoreShareSection(PZELKSHAREDB pDb, const YLIBSZHASH *pHash, const char *szSection,
                      const AccountTables *pAccounts);

}  // namespace zelk::share
