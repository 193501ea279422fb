#include "updater/steps/internal/account_cleanup.h"

#include <cerrno>
#include <initializer_list>
#include <unistd.h>
#include <utility>

#include "updater/steps/internal/step_log.h"
#include "ylib_bdb.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace updt::steps {

bool RemoveLineHolding(const char *szFile, const char *szText, const char *szName,
                       int extraFlags)
{
    char line[1024] = "";
    if (YLIBCFileGetLine(szFile, szText, line, sizeof line, YLIB_FILE_MATCH_HEAD | extraFlags) <=
        0)
        return false;
    if (YLIBCFileRemoveLine(szFile, line) <= 0) {
        STEP_LOG("Remove %s failed from %s", szName, szFile);
        return false;
    }
    return true;
}

namespace {

// The databases a step marked since the last check at an event's end.
unsigned gMarked = 0;

bool Reaches(AccountDbs edited, AccountDbs db)
{
    return (static_cast<unsigned>(edited) & static_cast<unsigned>(db)) != 0;
}

// Sets the stored time of the account files to 0 in every table: no file has
// that time, so the tables' next open builds them again.
bool MarkTables(std::initializer_list<PYLIBBDB> tables)
{
    for (PYLIBBDB table : tables)
        if (table == nullptr || YLIBCBdbConfSyncTimeSet(table, 0) != 0)
            return false;
    return true;
}

// A database with a table missing (none built yet since the start, most
// often) needs no mark: its next open builds every table from the files.
bool MarkUserDb()
{
    PZELKUSERDB db = nullptr;
    const int opened = USERIDBTablesOpen(&db, ZELK_USERDB_BASE);
    const bool marked =
        opened == 1 || (opened == 0 && db != nullptr &&
                        MarkTables({db->pPWDName, db->pPWDUID, db->pPWDSMB, db->pPWDZelkser,
                                    db->pPWDShadow, db->pPWDAppPriv}));
    ZELKUserDBClose(db);
    return marked;
}

bool MarkGroupDb()
{
    PZELKGROUPDB db = nullptr;
    const int opened = GROUPIDBTablesOpen(&db, ZELK_GROUPDB_BASE);
    const bool marked =
        opened == 1 ||
        (opened == 0 && db != nullptr && MarkTables({db->pGRPName, db->pGRPGID, db->pGRPDesc}));
    ZELKGroupDBClose(db);
    return marked;
}

}  // namespace

void AccountFilesChanged(AccountDbs edited)
{
    // Neither database can be built without the user list, which an old
    // board gets only from the user-list step later in the walk; that step
    // builds both once the list is there. Until then no database holds
    // content that could be written back over the edit.
    if (access("/etc/zelkuser.conf", F_OK) != 0 && errno == ENOENT)
        return;
    gMarked |= static_cast<unsigned>(edited);
    // A database none of whose files changed stays as it is: a build reads
    // every account of its files again.
    if (Reaches(edited, AccountDbs::Users) && !MarkUserDb() && ZELKUserDBRebuild() != 0)
        STEP_LOG("ZELKUserDBRebuild failed. zelkerr=[0x%04X]", YLIBCErrorGetCode());
    if (Reaches(edited, AccountDbs::Groups) && !MarkGroupDb() && ZELKGroupDBRebuild() != 0)
        STEP_LOG("ZELKGroupDBRebuild failed. zelkerr=[0x%04X]", YLIBCErrorGetCode());
}

void RebuildChangedAccounts()
{
    const auto marked = static_cast<AccountDbs>(std::exchange(gMarked, 0u));
    // An open builds a marked database again; one a later reader already
    // built is left as it is.
    if (Reaches(marked, AccountDbs::Users)) {
        if (PZELKUSERDB users = ZELKUserDBOpen())
            ZELKUserDBClose(users);
        else
            STEP_LOG("ZELKUserDBOpen failed. zelkerr=[0x%04X]", YLIBCErrorGetCode());
    }
    if (Reaches(marked, AccountDbs::Groups)) {
        if (PZELKGROUPDB groups = ZELKGroupDBOpen())
            ZELKGroupDBClose(groups);
        else
            STEP_LOG("ZELKGroupDBOpen failed. zelkerr=[0x%04X]", YLIBCErrorGetCode());
    }
}

bool OnceDone(const char *szMark)
{
    return YLIBCFileCheckKeyValue(YLIB_INFO_CONF, szMark, "yes", 0) == 1;
}

void SetOnceDone(const char *szMark)
{
    if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, szMark, "yes", "%s=\"%s\"\n") < 0)
        STEP_LOG("Failed to set key [%s] to value [%s]", szMark, "yes");
}

}  // namespace updt::steps
