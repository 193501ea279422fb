#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" PZELKUSERDB ZELKUserDBOpen(void)
{
    PZELKUSERDB db = nullptr;
    const int r = USERIDBTablesOpen(&db, ZELK_USERDB_BASE);
    if (r < 0)
        return nullptr;
    if (r == 0) {
        // Stale or replaced tables are rebuilt or reopened in place.
        ZELKUserDBCheckAndRebuild(&db);
        return db;
    }
    ZELKUserDBClose(db);
    db = nullptr;
    // A failed rebuild leaves the tables missing; the open below says so.
    (void)ZELKUserDBRebuild();
    const int again = USERIDBTablesOpen(&db, ZELK_USERDB_BASE);
    if (again == 0)
        return db;
    if (again == 1) {
        YLOG_ERR("user db is still not ready after rebuild");
        ZELKUserDBClose(db);
    }
    return nullptr;
}
