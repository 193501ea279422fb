/*
 * Pairs each group source file with a table built from it and leaves the check to the shared
 * CheckAndRebuildTables, which also gets the full rebuild and a callback that opens and builds
 * through ppDb.
 */
#include "accounts/internal/db_tables.h"
#include "accounts/internal/group_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int ZELKGroupDBCheckAndRebuild(PZELKGROUPDB *ppDb)
{
    namespace zu = zelk::user;
    if (ppDb == nullptr || *ppDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    PZELKGROUPDB db = *ppDb;
    // The gid table is not listed: its look is stored together with that of the name table, from
    // the same file.
    const zu::SourceTable sources[] = {{ZELK_GROUP_FILE, db->pGRPName},
                                       {ZELK_GROUP_DESC_FILE, db->pGRPDesc}};
    return zu::CheckAndRebuildTables(zu::SlotsOf(db, zelk::group::kGroupTables), sources,
                                     ZELKGroupDBRebuild, "ZELKGroupDBRebuild",
                                     [ppDb] { return GROUPIDBOpenAndBuild(ppDb, ZELK_GROUPDB_BASE); });
}
