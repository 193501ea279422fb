/*
 * Opens the tables of kTables as one handle and swaps it in for the caller's. *ppDb is read as
 * well as written, so it must be initialised before the call.
 */
#include <cerrno>
#include <new>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int USERIDBTablesOpen(PZELKUSERDB *ppDb, const char *szBase)
{
    if (ppDb == nullptr || szBase == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Value-initialised, so that tables not yet opened are null if a failure closes the handle
    // early.
    auto *db = new (std::nothrow) ZELKUSERDB{};
    if (db == nullptr) {
        YLOG_ERR("errno=%d/%m, malloc failed", ENOMEM);
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    int result = 0;
    for (const auto &t : zelk::user::kTables) {
        const int r = USERIDBTableOpen(&(db->*t.member), szBase, t.suffix, t.dup ? 1 : 0);
        if (r < 0) {
            ZELKUserDBClose(db);
            ZELKUserDBClose(*ppDb);
            *ppDb = nullptr;
            return -1;
        }
        // A 1 from one table is remembered while the rest are still opened, and becomes the result
        // of the whole call.
        if (r == 1)
            result = 1;
    }
    ZELKUserDBClose(*ppDb);
    *ppDb = db;
    return result;
}
