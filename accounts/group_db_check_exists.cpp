/*
 * Looks a group up by name in the name table through the shared helper. A null database gives 0,
 * not -1, with the error code set.
 */
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int ZELKGroupDBCheckExists(PZELKGROUPDB pDb, const char *szKey, size_t cchKey,
                                      char *szBuf, size_t cbBuf)
{
    if (pDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    return zelk::user::CheckNameExists(pDb->pGRPName, szKey, cchKey, szBuf, cbBuf,
                                       ZELK_ERR_GROUP_NOT_FOUND);
}
