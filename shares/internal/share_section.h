// A share record from the keys of its Samba section, with the user and
// group tables that validate its lists already open.
#pragma once

#include "shares/share_db.h"

#include <cstdio>
#include <functional>
#include <string_view>

namespace zelk::share {

// The keys of a share section that hold lists of users and groups. Their
// values are read in the file service's own list syntax, quotes and all.
bool ShareListKey(std::string_view key);

// ShareAllocFromConf with the account tables given; without them (NULL)
// the lists stay as written, unchecked. NULL with the error state set.
PZELKSHARE ShareFromSection(const char *szName, const YLIBSZHASH *pHash,
                            const AccountTables *accounts);

// One section of the Samba configuration as the reader hands it over:
// a reserved section (ShareSectionTypeGet 1) as its name and then its
// trimmed lines; a share section (type 0) as its keys.
struct ConfSection {
    bool reserved;
    const char *name;
    const YLIBSZLIST *lines;  // reserved sections
    const YLIBSZHASH *keys;   // share sections
};
using ConfSectionVisit = std::function<void(const ConfSection &)>;

// Reads the configuration from fp section by section, in file order,
// handing every reserved and share section to visit; a section whose name
// or a line of it cannot be read is logged and left out, the others go on.
// The one reader of the file: the database build and the listing of the
// shares without the account tables stand on it. 0; -1 on a read error
// (0x0A00) or when no memory is left (0x0200).
int ReadConfSections(FILE *fp, const ConfSectionVisit &visit);

// Builds the record of a collected share section and stores it as a new
// share; with pAccounts NULL the tables are opened for it. 0; -1 (logged).
int StoreShareSection(PZELKSHAREDB pDb, const YLIBSZHASH *pHash, const char *szSection,
                      const AccountTables *pAccounts);

}  // namespace zelk::share
