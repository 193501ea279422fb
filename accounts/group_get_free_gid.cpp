#include <cstdint>

#include "accounts/internal/id_table.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

namespace {

constexpr uint32_t kFirstGid = 65536;
constexpr uint32_t kLastGid = 95536;

}  // namespace

extern "C" int ZELKGroupGetFreeGid(PZELKGROUPDB pDb, uint32_t *pGid)
{
    namespace zu = zelk::user;
    if (pDb == nullptr || pDb->pGRPGID == nullptr || pGid == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    uint32_t start = 0;
    if (const auto current =
            zu::GetCurrentId(pDb->pGRPGID, ZELK_GROUPDB_CURRENT_GID, ZELK_GROUPDB_CURRENT_GID_LEN)) {
        start = static_cast<uint32_t>(*current) + 1;
    } else if (YLIBCErrorGetCode() == YLIB_ERR_NOT_FOUND) {
        uint32_t high = 0;
        if (zu::HighestId(pDb->pGRPGID, &high) != 0)
            return -1;
        start = high + 1;
    } else {
        YLIB_SET_ERR(YLIB_ERR_DB_GET);
        return -1;
    }
    if (start < kFirstGid + 1 || start > kLastGid)
        start = kFirstGid;
    uint32_t gid = start;
    do {
        if (!zu::GetText(pDb->pGRPGID, zu::UidKey(gid))) {
            *pGid = gid;
            return 0;
        }
        gid = gid == kLastGid ? kFirstGid : gid + 1;
    } while (gid != start);
    YLIB_SET_ERR(ZELK_ERR_NO_FREE_GID);
    return -1;
}
