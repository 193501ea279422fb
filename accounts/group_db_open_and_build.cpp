/*
 * Opens and builds the group tables at szBase by giving the shared helper the group's own open,
 * build and close functions. szBase need not be the live base, which is passed separately.
 */
#include "accounts/internal/db_tables.h"
#include "accounts/internal/group_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int GROUPIDBOpenAndBuild(PZELKGROUPDB *ppDb, const char *szBase)
{
    if (ppDb == nullptr || szBase == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::user::OpenAndBuildTables(ppDb, szBase, ZELK_GROUPDB_BASE,
                                          zelk::group::kGroupTables, GROUPIDBTablesOpen,
                                          ZELKGroupDBBuild, ZELKGroupDBClose);
}
