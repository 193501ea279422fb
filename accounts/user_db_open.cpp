#include "accounts/internal/live_db_open.h"
#include "zelk_user.h"

extern "C" PZELKUSERDB ZELKUserDBOpen(void)
{
    return zelk::user::OpenLiveDb(ZELK_USERDB_BASE, "user", USERIDBTablesOpen,
                                  ZELKUserDBCheckAndRebuild, ZELKUserDBRebuild, ZELKUserDBClose);
}
