/*
 * Checks the arguments, refusing an empty delimiter like a null one, then has the shared builder
 * key the file's lines for users.
 */
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int UserDBGetLineBuild(PYLIBBDB pTable, const char *szPath, const char *szDelim)
{
    if (pTable == nullptr || szPath == nullptr || szDelim == nullptr || *szDelim == '\0') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::user::BuildKeyedLines(pTable, szPath, szDelim, ZELK_USERDB_KEY_MAX, "user");
}
