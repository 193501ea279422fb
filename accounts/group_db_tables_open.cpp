/*
 * Opens the whole set of group tables into a fresh ZELKGROUPDB and swaps it in for the caller's
 * handle. The old handle is closed on success and when a table fails to open, so *ppDb must be
 * initialised before the call.
 */
#include <new>

#include "accounts/internal/group_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int GROUPIDBTablesOpen(PZELKGROUPDB *ppDb, const char *szBase)
{
    if (ppDb == nullptr || szBase == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    auto *db = new (std::nothrow) ZELKGROUPDB{};
    if (db == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    int result = 0;
    for (const auto &t : zelk::group::kGroupTables) {
        const int r = GROUPIDBTableOpen(&(db->*t.member), szBase, t.suffix, t.dup ? 1 : 0);
        if (r < 0) {
            ZELKGroupDBClose(db);
            ZELKGroupDBClose(*ppDb);
            *ppDb = nullptr;
            return -1;
        }
        // A single table returning 1 makes the final result 1, while the remaining tables are
        // still opened.
        if (r == 1)
            result = 1;
    }
    ZELKGroupDBClose(*ppDb);
    *ppDb = db;
    return result;
}
