#include <cerrno>
#include <sys/stat.h>

#include "accounts/internal/db_table.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/db185.h"
#include "core/internal/log.h"
#include "zelk_user.h"

namespace {

enum class Verdict { Current, Reopen, Rebuild, Error };

// Size, owner and the deprecated flag of each table, on what is open.
Verdict table_state(PZELKUSERDB db)
{
    using zelk::user::TableState;
    for (const auto &t : zelk::user::kTables) {
        switch (zelk::user::CheckOpenTable(db->*t.member)) {
        case TableState::Rebuild: return Verdict::Rebuild;
        case TableState::Error: return Verdict::Error;
        case TableState::Reopen: return Verdict::Reopen;
        case TableState::Current: break;
        }
    }
    return Verdict::Current;
}

// The sources against the times stored when the tables were built. The
// Samba password file is not compared: the tables follow it through the
// dump alone.
Verdict source_state(PZELKUSERDB db)
{
    namespace zu = zelk::user;
    const struct {
        const char *path;
        PYLIBBDB table;
    } pairs[] = {{zu::kPasswd, db->pPWDName},
                 {zu::kUserConf, db->pPWDZelkser},
                 {zu::kShadow, db->pPWDShadow},
                 {zu::kAppPriv, db->pPWDAppPriv}};
    for (const auto &p : pairs) {
        struct stat st {};
        if (stat(p.path, &st) != 0) {
            YLIB_SET_ERR(zelk::user::StatErrorCode(errno));
            return Verdict::Error;
        }
        const int r = YLIBCBdbIsNeedToRebuild(p.table, st.st_mtime);
        if (r < 0)
            return Verdict::Error;
        if (r == 1)
            return Verdict::Rebuild;
    }
    return Verdict::Current;
}

}  // namespace

extern "C" int ZELKUserDBCheckAndRebuild(PZELKUSERDB *ppDb)
{
    if (ppDb == nullptr || *ppDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    Verdict v = table_state(*ppDb);
    if (v == Verdict::Current)
        v = source_state(*ppDb);
    if (v == Verdict::Error)
        return -1;
    if (v == Verdict::Current)
        return 0;
    if (v == Verdict::Rebuild) {
        if (ZELKUserDBRebuild() != 0) {
            YLOG_ERR("ZELKUserDBRebuild failed, zelkerr=0x%04X", YLIBCErrorGetCode());
            return -1;
        }
        // The tables still open here are the replaced files: whoever else
        // holds them reopens.
        for (const auto &t : zelk::user::kTables)
            if (YLIBCBdbDeprecatedSet((*ppDb)->*t.member, 1) != 0)
                return -1;
    }
    if (ZELKUserDBOpenFile(ppDb, ZELK_USERDB_BASE) < 0) {
        YLOG_ERR("ZELKUserDBOpenFile() Error, YLIBError=(0x%04X)", YLIBCErrorGetCode());
        return -1;
    }
    return 1;
}
