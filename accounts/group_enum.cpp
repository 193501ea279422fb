#include <cstring>
#include <string>
#include <string_view>

#include "accounts/internal/db_table.h"
#include "accounts/internal/group_db_internal.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace {

constexpr int kGroupEnumTypes = ZELK_USER_TYPE_LOCAL | ZELK_USER_TYPE_DOMAIN | ZELK_USER_TYPE_LDAP;

int enum_group_names(PZELKGROUPDB db, PYLIBSZLIST *ppList, int mask)
{
    namespace zu = zelk::user;
    PYLIBBDB names = db->pGRPName;
    if (YLIBCBdbCursorSetType(names, YLIB_BDB_CURSOR_FIRST) != 0) {
        YLIB_SET_ERR(ZELK_ERR_DB_WALK);
        return -1;
    }
    int added = 0;
    zelk::user::CursorBuffers c;
    while (YLIBCBdbCursorGet(names, 1, &c.key, &c.cbKey, &c.value, &c.cbValue) == 0) {
        if (names->cursorType != YLIB_BDB_CURSOR_NEXT &&
            YLIBCBdbCursorSetType(names, YLIB_BDB_CURSOR_NEXT) != 0) {
            YLIB_SET_ERR(ZELK_ERR_DB_WALK);
            return -1;
        }
        const std::string key(static_cast<const char *>(c.key),
                              strnlen(static_cast<const char *>(c.key), c.cbKey));
        const int type = zu::AccountNameType(key.c_str());
        if ((type & mask) == 0)
            continue;
        const std::string_view line(static_cast<const char *>(c.value),
                                    strnlen(static_cast<const char *>(c.value), c.cbValue));
        const auto fields = zu::SplitColon(line);
        if (fields.size() < 3)
            continue;
        // The gid field runs to the next ":" (or the end of the line).
        uint32_t gid = 0;
        if (!zu::ParseId(std::string(fields[2]).c_str(), &gid)) {
            YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
            return -1;
        }
        if ((mask & ZELK_USER_TYPE_LOCAL) != 0 && zelk::group::HiddenSystemGroup(type, gid, fields[0]))
            continue;
        if (YLIBCSzListPush(ppList, std::string(fields[0]).c_str()) < 0) {
            YLOG_ERR("YLIBCSzListPush error. zelkerr=0x%04X", YLIBCErrorGetCode());
            return -1;
        }
        ++added;
    }
    if (YLIBCErrorGetCode() != YLIB_ERR_DB_END) {
        YLOG_ERR("ZELKGroupDBGetByCursor error. zelkerr=0x%04X", YLIBCErrorGetCode());
        YLIB_SET_ERR(ZELK_ERR_DB_WALK);
        return -1;
    }
    return added;
}

}  // namespace

extern "C" int ZELKGroupEnum(PYLIBSZLIST *ppList, int mask)
{
    if (ppList == nullptr || *ppList == nullptr || (mask & kGroupEnumTypes) == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return zelk::group::ReadGroupDb(
        [&](PZELKGROUPDB db) { return enum_group_names(db, ppList, mask); });
}
