#include "zelk_share.h"

extern "C" PZELKSHAREDB ZELKShareDBOpen(void)
{
    PZELKSHAREDB db = nullptr;
    if (ShareDBOpenFile(&db, ZELK_SHARE_DB_PATH) < 0)
        return nullptr;
    // A stale or replaced file is rebuilt or reopened in place; the handle
    // stays usable whatever the check says.
    (void)ZELKShareDBCheckAndRebuild(&db);
    return db;
}
