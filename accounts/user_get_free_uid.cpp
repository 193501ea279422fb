/*
 * Picks a free uid by giving FindFreeId the uid table, the user uid bounds and the error to report
 * when none is left.
 */
#include <cstdint>

#include "accounts/internal/id_table.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserGetFreeUid(PZELKUSERDB pDb, uint32_t *pUid)
{
    if (pDb == nullptr || pDb->pPWDUID == nullptr || pUid == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::user::FindFreeId(pDb->pPWDUID, ZELK_USERDB_CURRENT_UID,
                                  ZELK_USERDB_CURRENT_UID_LEN, ZELK_USER_UID_FIRST,
                                  ZELK_USER_UID_LAST, ZELK_ERR_NO_FREE_UID, pUid);
}
