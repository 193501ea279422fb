/*
 * Opens the tables under szBase through the shared routine, which is also given the live base, the
 * build to fill them and the close to release them.
 */
#include "accounts/internal/db_tables.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserDBOpenFile(PZELKUSERDB *ppDb, const char *szBase)
{
    if (ppDb == nullptr || szBase == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::user::OpenAndBuildTables(ppDb, szBase, ZELK_USERDB_BASE, zelk::user::kTables,
                                          USERIDBTablesOpen, ZELKUserDBBuild, ZELKUserDBClose);
}
