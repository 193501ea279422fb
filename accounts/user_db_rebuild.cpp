/*
 * Rebuilds the user tables listed in kTables, passing RebuildTables the two base paths and this
 * database's open and close functions.
 */
#include "accounts/internal/db_tables.h"
#include "accounts/internal/user_db_internal.h"
#include "zelk_user.h"

extern "C" int ZELKUserDBRebuild(void)
{
    return zelk::user::RebuildTables(ZELK_USERDB_TMP_BASE, ZELK_USERDB_BASE, zelk::user::kTables,
                                     ZELKUserDBOpenFile, ZELKUserDBClose);
}
