/*
 * Rebuilds the group tables through the shared RebuildTables, which gets the temporary base, the
 * live base and GROUPIDBOpenAndBuild to fill the new set.
 */
#include "accounts/internal/db_tables.h"
#include "accounts/internal/group_db_internal.h"
#include "zelk_group.h"

extern "C" int ZELKGroupDBRebuild(void)
{
    return zelk::user::RebuildTables(ZELK_GROUPDB_TMP_BASE, ZELK_GROUPDB_BASE,
                                     zelk::group::kGroupTables, GROUPIDBOpenAndBuild,
                                     ZELKGroupDBClose);
}
