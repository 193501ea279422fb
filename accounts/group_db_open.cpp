#include "accounts/internal/live_db_open.h"
#include "zelk_group.h"

extern "C" PZELKGROUPDB ZELKGroupDBOpen(void)
{
    return zelk::user::OpenLiveDb(ZELK_GROUPDB_BASE, "group", GROUPIDBTablesOpen,
                                  ZELKGroupDBCheckAndRebuild, ZELKGroupDBRebuild, ZELKGroupDBClose);
}
