/*
 * Finds an unused gid for a group by running the shared FindFreeId over pGRPGID with the bounds
 * 65536 and 95536, reporting ZELK_ERR_NO_FREE_GID as its error.
 */
#include <cstdint>

#include "accounts/internal/id_table.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int ZELKGroupGetFreeGid(PZELKGROUPDB pDb, uint32_t *pGid)
{
    if (pDb == nullptr || pDb->pGRPGID == nullptr || pGid == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::user::FindFreeId(pDb->pGRPGID, ZELK_GROUPDB_CURRENT_GID,
                                  ZELK_GROUPDB_CURRENT_GID_LEN, 65536, 95536,
                                  ZELK_ERR_NO_FREE_GID, pGid);
}
