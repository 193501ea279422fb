#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

namespace {

// The highest uid the uid table holds: its last key.
int highest_uid(PYLIBBDB pUid, int32_t *pOut)
{
    if (YLIBCBdbCursorSetType(pUid, YLIB_BDB_CURSOR_LAST) != 0) {
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    void *key = nullptr;
    size_t cbKey = 0;
    void *value = nullptr;
    size_t cbValue = 0;
    if (YLIBCBdbCursorGet(pUid, 1, &key, &cbKey, &value, &cbValue) != 0) {
        YLIBCBdbFree(key);
        YLIBCBdbFree(value);
        YLIB_SET_ERR(YLIB_ERR_DB_GET);
        return -1;
    }
    std::string text(static_cast<const char *>(key), cbKey);
    YLIBCBdbFree(key);
    YLIBCBdbFree(value);
    uint32_t uid = 0;
    if (!zelk::user::ParseId(text.c_str(), &uid)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    *pOut = static_cast<int32_t>(uid);
    return 0;
}

}  // namespace

extern "C" int UserDBNextUidBuild(PYLIBBDB pUid, const char *szPath)
{
    namespace zu = zelk::user;
    if (pUid == nullptr || szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    zu::LineFile in(szPath);
    if (!in.Open()) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    const std::string marker = std::string("#$") + zu::kUidIndexTag + "$";
    long number = -1;
    std::string line;
    while (in.Next(line)) {
        const size_t hash = line.find('#');
        if (hash == std::string::npos || line.compare(hash, marker.size(), marker) != 0)
            continue;
        const char *digits = line.c_str() + hash + marker.size();
        char *end = nullptr;
        errno = 0;
        number = std::strtol(digits, &end, 10);
        if (end != digits && *end == '$')
            break;
    }
    int32_t next = 0;
    if (number >= 1024 && number <= 5120)
        next = static_cast<int32_t>(number);
    else if (highest_uid(pUid, &next) != 0)
        return -1;
    if (YLIBCBdbSet(pUid, ZELK_USERDB_CURRENT_UID, ZELK_USERDB_CURRENT_UID_LEN, &next,
                    sizeof next) != 0) {
        YLIB_SET_ERR(YLIB_ERR_DB_PUT);
        return -1;
    }
    return 0;
}
