/*
 * Walks a name table with a cursor, filters the keys by account type and passes the split value to
 * the caller's visitor.
 */
#include "accounts/internal/db_table.h"

#include <cstring>
#include <string>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"

namespace zelk::user {

int WalkNameFields(PYLIBBDB names, int mask,
                   const std::function<bool(int, const std::vector<std::string_view> &)> &visit,
                   const char *szReadFailLog)
{
    if (YLIBCBdbCursorSetType(names, YLIB_BDB_CURSOR_FIRST) != 0) {
        YLIB_SET_ERR(ZELK_ERR_DB_WALK);
        return -1;
    }
    CursorBuffers c;
    while (YLIBCBdbCursorGet(names, 1, &c.key, &c.cbKey, &c.value, &c.cbValue) == 0) {
        // The first read needs the cursor on FIRST; from then on it must stand on NEXT, or the
        // loop would fetch the first record again. The type is set just once.
        if (names->cursorType != YLIB_BDB_CURSOR_NEXT &&
            YLIBCBdbCursorSetType(names, YLIB_BDB_CURSOR_NEXT) != 0) {
            YLIB_SET_ERR(ZELK_ERR_DB_WALK);
            return -1;
        }
        // Length is bounded both by the stored size and by the first NUL, so a record with or
        // without a terminator reads the same.
        const std::string key(static_cast<const char *>(c.key),
                              strnlen(static_cast<const char *>(c.key), c.cbKey));
        const int type = AccountNameType(key.c_str());
        if ((type & mask) == 0)
            continue;
        const std::string_view line(static_cast<const char *>(c.value),
                                    strnlen(static_cast<const char *>(c.value), c.cbValue));
        if (!visit(type, SplitColon(line)))
            return -1;
    }
    // The loop ends on any failed read; only the end-of-table code means that every record was
    // seen.
    if (YLIBCErrorGetCode() != YLIB_ERR_DB_END) {
        if (szReadFailLog != nullptr)
            YLOG_ERR("%s error. zelkerr=0x%04X", szReadFailLog, YLIBCErrorGetCode());
        YLIB_SET_ERR(ZELK_ERR_DB_WALK);
        return -1;
    }
    return 0;
}

}  // namespace zelk::user
