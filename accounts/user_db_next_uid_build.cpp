/*
 * Sets the uid table's current-uid record from the given file, using the same index tag that the
 * dump writes. That record shares the table with the users' uid records.
 */
#include "accounts/internal/id_table.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int UserDBNextUidBuild(PYLIBBDB pUid, const char *szPath)
{
    if (pUid == nullptr || szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::user::BuildCurrentId(pUid, szPath,
                                      {zelk::user::kUidIndexTag, 1024, 5120,
                                       ZELK_USERDB_CURRENT_UID, ZELK_USERDB_CURRENT_UID_LEN});
}
