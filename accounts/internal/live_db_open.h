// Opening the live tables of an account database (users or groups): tables
// that are all there are checked against their sources and reopened or
// rebuilt in place; missing ones are rebuilt and opened again.
#pragma once

#include "core/internal/log.h"

namespace zelk::user {

// The handle, or NULL when the tables cannot be opened or are still
// missing after the rebuild (logged as "<what> db is still not ready").
template <class Db, class Close>
Db *OpenLiveDb(const char *liveBase, const char *what, int (*tablesOpen)(Db **, const char *),
               int (*checkAndRebuild)(Db **), int (*rebuild)(), Close close)
{
    Db *db = nullptr;
    const int r = tablesOpen(&db, liveBase);
    if (r < 0)
        return nullptr;
    if (r == 0) {
        // Stale or replaced tables are rebuilt or reopened in place; what
        // cannot be checked is still served as it is.
        (void)checkAndRebuild(&db);
        return db;
    }
    close(db);
    db = nullptr;
    // A failed rebuild leaves the tables missing; the open below says so.
    (void)rebuild();
    const int again = tablesOpen(&db, liveBase);
    if (again == 0)
        return db;
    if (again == 1) {
        YLOG_ERR("%s db is still not ready after rebuild", what);
        close(db);
    }
    return nullptr;
}

}  // namespace zelk::user
