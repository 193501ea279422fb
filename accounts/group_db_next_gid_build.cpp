#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int GroupDBNextGidBuild(PYLIBBDB pGid, const char *szPath)
{
    if (pGid == nullptr || szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    zelk::user::LineFile in(szPath);
    if (!in.Open()) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    // The index line: "#$" tag "$" number "$".
    const std::string marker = std::string("#$") + ZELK_GROUP_INDEX_TAG + "$";
    long n = -1;
    std::string line;
    while (in.Next(line)) {
        if (line.rfind(marker, 0) != 0)
            continue;
        char *end = nullptr;
        n = std::strtol(line.c_str() + marker.size(), &end, 10);
        if (end != nullptr && *end == '$')
            break;
    }
    uint32_t gid = 0;
    if (n >= 65536 && n <= 95536) {
        gid = static_cast<uint32_t>(n);
    } else {
        void *key = nullptr;
        size_t cbKey = 0;
        void *value = nullptr;
        size_t cbValue = 0;
        if (YLIBCBdbCursorSetType(pGid, YLIB_BDB_CURSOR_LAST) != 0) {
            YLIB_SET_ERR(YLIB_ERR_GENERIC);
            return -1;
        }
        const int r = YLIBCBdbCursorGet(pGid, 1, &key, &cbKey, &value, &cbValue);
        YLIBCBdbCursorSetType(pGid, YLIB_BDB_CURSOR_NEXT);
        std::string k;
        if (r == 0)
            k.assign(static_cast<const char *>(key), strnlen(static_cast<const char *>(key), cbKey));
        YLIBCBdbFree(key);
        YLIBCBdbFree(value);
        if (r != 0) {
            YLIB_SET_ERR(YLIB_ERR_DB_GET);
            return -1;
        }
        if (!zelk::user::ParseId(k.c_str(), &gid)) {
            YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
            return -1;
        }
    }
    const auto current = static_cast<int32_t>(gid);
    if (YLIBCBdbSet(pGid, ZELK_GROUPDB_CURRENT_GID, ZELK_GROUPDB_CURRENT_GID_LEN, &current,
                    sizeof current) != 0) {
        YLIB_SET_ERR(YLIB_ERR_DB_PUT);
        return -1;
    }
    return 0;
}
