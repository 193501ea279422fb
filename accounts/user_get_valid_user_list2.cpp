/*
 * Takes the names as one comma-separated string, splits it and passes the list on. "bob,@users"
 * becomes two names; pGroupDb is not checked here.
 */
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserGetValidUserList2(const char *szNames, char **pszBuf, size_t *pcbBuf,
                                         struct _tag_ZELKGROUPDB *pGroupDb, PZELKUSERDB pUserDb)
{
    if (szNames == nullptr || pszBuf == nullptr || pUserDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::user::ValidUserListOf(zelk::user::SplitAt(szNames, ','), pszBuf, pcbBuf, pGroupDb,
                                       pUserDb);
}
