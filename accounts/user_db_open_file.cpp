#include <cstring>
#include <fcntl.h>
#include <string>

#include "accounts/internal/user_db_files.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

namespace {

// Closes every table (so all cached pages reach the files) and opens them
// again read-write. false when one does not reopen.
bool reopen_tables(PZELKUSERDB db, const char *base)
{
    bool ok = true;
    for (const auto &t : zelk::user::kTables) {
        PYLIBBDB &slot = db->*t.member;
        if (slot != nullptr && YLIBCBdbClose(slot) != 0)
            ok = false;
        slot = nullptr;
        const std::string path = std::string(base) + t.suffix;
        slot = YLIBCBdbOpen(path.c_str(), O_RDWR, t.dup ? 1 : 0);
        if (slot == nullptr) {
            YLOG_ERR("YLIBCBdbOpen [%s] failed. zelkerr=0x%04X", path.c_str(), YLIBCErrorGetCode());
            ok = false;
        }
    }
    return ok;
}

}  // namespace

extern "C" int ZELKUserDBOpenFile(PZELKUSERDB *ppDb, const char *szBase)
{
    if (ppDb == nullptr || szBase == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    PZELKUSERDB db = nullptr;
    const int r = USERIDBTablesOpen(&db, szBase);
    if (r < 0)
        return -1;
    if (r == 0) {
        ZELKUserDBClose(*ppDb);
        *ppDb = db;
        return 0;
    }
    const bool live = std::strcmp(szBase, ZELK_USERDB_BASE) == 0;
    if (ZELKUserDBBuild(db) != 0 || !reopen_tables(db, szBase)) {
        ZELKUserDBClose(db);
        // A half-built temporary database is never left for a later rename.
        if (!live)
            zelk::user::RemoveTableFiles(szBase);
        return -1;
    }
    ZELKUserDBClose(*ppDb);
    *ppDb = db;
    return 1;
}
