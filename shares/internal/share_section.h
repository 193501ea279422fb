// A share record from the keys of its Samba section, with the user and
// group tables that validate its lists already open.
#pragma once

#include "shares/internal/share_db.h"

namespace zelk::share {

// ShareAllocFromConf with the account tables given. NULL with the error
// state set.
PZELKSHARE ShareFromSection(const char *szName, const YLIBSZHASH *pHash,
                            const AccountTables &accounts);

// Builds the record of a collected share section and stores it as a new
// share; with pAccounts NULL the tables are opened for it. 0; -1 (logged).
int StoreShareSection(PZELKSHAREDB pDb, const YLIBSZHASH *pHash, const char *szSection,
                      const AccountTables *pAccounts);

}  // namespace zelk::share
