#include <cerrno>
#include <sys/stat.h>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/db185.h"
#include "core/internal/log.h"
#include "zelk_user.h"

namespace {

enum class Verdict { Current, Reopen, Rebuild, Error };

// Smaller than two pages of the B-tree (meta page and root) means damaged.
constexpr off_t kMinTableSize = 8192;

int stat_code(int err)
{
    switch (err) {
    case EACCES: return YLIB_ERR_PERMISSION;
    case ENOMEM: return YLIB_ERR_NO_MEMORY;
    case ENOENT: return YLIB_ERR_MISSING;
    default: return YLIB_ERR_STAT;
    }
}

// Size, owner and the deprecated flag of each table, on what is open.
Verdict table_state(PZELKUSERDB db)
{
    for (const auto &t : zelk::user::kTables) {
        PYLIBBDB table = db->*t.member;
        struct stat st {};
        const int fd = table->db->fd(table->db);
        if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < kMinTableSize ||
            !S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & 022) != 0)
            return Verdict::Rebuild;
        const int deprecated = YLIBCBdbDeprecatedGet(table);
        if (deprecated < 0)
            return Verdict::Error;
        if (deprecated == 1)
            return Verdict::Reopen;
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
            YLIB_SET_ERR(stat_code(errno));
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
