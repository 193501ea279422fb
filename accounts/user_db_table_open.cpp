/*
 * Opens one table of the user database, taking its file mode from the matching kTables entry: 0600
 * if marked secret, otherwise 0644.
 */
#include <cstring>

#include "accounts/internal/db_table.h"
#include "accounts/internal/user_db_internal.h"
#include "zelk_user.h"

namespace {

// Tables holding password data are private to root.
mode_t user_table_mode(const char *suffix)
{
    for (const auto &t : zelk::user::kTables)
        if (std::strcmp(t.suffix, suffix) == 0)
            return t.secret ? 0600 : 0644;
    // A suffix not found in kTables gets the stricter mode, so a table missing there is not
    // readable by everyone.
    return 0600;
}

}  // namespace

extern "C" int USERIDBTableOpen(PYLIBBDB *ppTable, const char *szBase, const char *szSuffix,
                                int blDup)
{
    return zelk::user::OpenDbTable(ppTable, szBase, szSuffix, blDup, ZELK_USERDB_BASE,
                                   szSuffix != nullptr ? user_table_mode(szSuffix) : 0600);
}
