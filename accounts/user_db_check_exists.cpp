/*
 * Looks a name up in the name table, with ZELK_ERR_USER_NOT_FOUND given as the code for a miss. A
 * null handle returns 0.
 */
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserDBCheckExists(PZELKUSERDB pDb, const char *szKey, size_t cchKey,
                                     char *szBuf, size_t cbBuf)
{
    if (pDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    return zelk::user::CheckNameExists(pDb->pPWDName, szKey, cchKey, szBuf, cbBuf,
                                       ZELK_ERR_USER_NOT_FOUND);
}
