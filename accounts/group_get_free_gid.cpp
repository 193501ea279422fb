#include <cstdint>
#include <cstring>
#include <string>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

namespace {

constexpr uint32_t kFirstGid = 65536;
constexpr uint32_t kLastGid = 95536;

// The highest gid with a record; false with the error state set.
bool highest_gid(PYLIBBDB pGid, uint32_t *pOut)
{
    void *key = nullptr;
    size_t cbKey = 0;
    void *value = nullptr;
    size_t cbValue = 0;
    bool ok = YLIBCBdbCursorSetType(pGid, YLIB_BDB_CURSOR_LAST) == 0 &&
              YLIBCBdbCursorGet(pGid, 1, &key, &cbKey, &value, &cbValue) == 0;
    if (!ok)
        YLIB_SET_ERR(YLIB_ERR_DB_GET);
    if (ok) {
        const std::string k(static_cast<const char *>(key), strnlen(static_cast<const char *>(key), cbKey));
        ok = zelk::user::ParseId(k.c_str(), pOut);
        if (!ok)
            YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
    }
    YLIBCBdbCursorSetType(pGid, YLIB_BDB_CURSOR_NEXT);
    YLIBCBdbFree(key);
    YLIBCBdbFree(value);
    return ok;
}

}  // namespace

extern "C" int ZELKGroupGetFreeGid(PZELKGROUPDB pDb, uint32_t *pGid)
{
    if (pDb == nullptr || pDb->pGRPGID == nullptr || pGid == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    void *data = nullptr;
    size_t cb = 0;
    uint32_t start = 0;
    if (YLIBCBdbGet(pDb->pGRPGID, ZELK_GROUPDB_CURRENT_GID, ZELK_GROUPDB_CURRENT_GID_LEN, &data,
                    &cb) == 0 && cb == sizeof(int32_t)) {
        int32_t current = 0;
        std::memcpy(&current, data, sizeof current);
        start = static_cast<uint32_t>(current) + 1;
    } else {
        uint32_t high = 0;
        if (!highest_gid(pDb->pGRPGID, &high)) {
            YLIBCBdbFree(data);
            return -1;
        }
        start = high + 1;
    }
    YLIBCBdbFree(data);
    if (start < kFirstGid + 1 || start > kLastGid)
        start = kFirstGid;
    uint32_t gid = start;
    do {
        if (!zelk::user::GetText(pDb->pGRPGID, zelk::user::UidKey(gid))) {
            *pGid = gid;
            return 0;
        }
        gid = gid == kLastGid ? kFirstGid : gid + 1;
    } while (gid != start);
    YLIB_SET_ERR(ZELK_ERR_NO_FREE_GID);
    return -1;
}
