/*
 * Pairs four of the handle's tables with the account files they are built from and hands them to
 * the shared check, along with the rebuild and a way to open the handle again.
 */
#include "accounts/internal/db_tables.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserDBCheckAndRebuild(PZELKUSERDB *ppDb)
{
    namespace zu = zelk::user;
    if (ppDb == nullptr || *ppDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The uid table has no row below: a build fills it from the passwd file together with the name
    // table.
    PZELKUSERDB db = *ppDb;
    // The Samba password file is not compared: the tables follow it through
    // the dump alone.
    const zu::SourceTable sources[] = {{zu::kPasswd, db->pPWDName},
                                       {zu::kUserConf, db->pPWDZelkser},
                                       {zu::kShadow, db->pPWDShadow},
                                       {zu::kAppPriv, db->pPWDAppPriv}};
    // The reopen step captures ppDb, not db, so a handle replaced by the open reaches the caller.
    return zu::CheckAndRebuildTables(zu::SlotsOf(db, zu::kTables), sources, ZELKUserDBRebuild,
                                     "ZELKUserDBRebuild", [ppDb] {
                                         if (ZELKUserDBOpenFile(ppDb, ZELK_USERDB_BASE) >= 0)
                                             return 0;
                                         YLOG_ERR("ZELKUserDBOpenFile() Error, YLIBError=(0x%04X)",
                                                  YLIBCErrorGetCode());
                                         return -1;
                                     });
}
